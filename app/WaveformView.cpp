#include "WaveformView.h"

#include "Adpcm.h"
#include "ByteFile.h"
#include "FileNames.h"
#include "InputBuffer.h"
#include "TelephonyDecoder.h"
#include "VoxCodings.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

constexpr int ChunkSamples = 32;             // the recording's finest column
constexpr qint64 RecordingSpanSeconds = 10;  // a recording fills the view's width from this long on

const QColor WaveColour(31, 78, 140);
const QColor ClipColour(204, 32, 32);
const QColor HeadColour(230, 120, 0);

void include(WaveColumn& column, uint8_t sample)
{
    if (column.empty) {
        column.low = column.high = sample;
        column.empty = false;
    } else {
        column.low = std::min(column.low, sample);
        column.high = std::max(column.high, sample);
    }
    if (sample == 0 || sample == 255) column.clipped = true;
}

void include(WaveColumn& column, const WaveColumn& part)
{
    if (part.empty) return;
    include(column, part.low);
    include(column, part.high);
    column.clipped = column.clipped || part.clipped;
}

// Column c of width holds the samples from c * n / width up to the next column's first (at least
// one sample while there are samples left), so every sample is in a column and a short file
// still spans the whole width.
std::vector<WaveColumn> columnsOf(const std::vector<uint8_t>& samples, qint64 n, int width)
{
    std::vector<WaveColumn> columns(static_cast<size_t>(std::max(0, width)));
    if (n <= 0) return columns;
    for (int c = 0; c < width; ++c) {
        const qint64 from = qint64(c) * n / width;
        const qint64 to = std::max(qint64(c + 1) * n / width, from + 1);
        for (qint64 i = from; i < std::min(to, n); ++i) include(columns[size_t(c)], samples[size_t(i)]);
    }
    return columns;
}

// Files of more samples than this are not kept in memory (64 Mi samples: over two hours at 8000
// per second); their columns are summed as they are decoded.
std::atomic<qint64> keptSamplesLimit{qint64(64) << 20};

} // namespace

struct WaveformView::Outcome {
    quint64 generation = 0;
    qint64 samples = 0;
    std::vector<WaveColumn> columns;
};

// One thread that decodes a file as Play does and sums it into columns. It keeps the samples of
// the last file, so a new width or rate does not decode again.
class WaveformView::Worker {
public:
    struct Job {
        quint64 generation;
        std::string path;
        playmodes kind;
        AdpcmVariant variant;
        int width;
    };

    explicit Worker(WaveformView* view) : view_(view), thread_([this] { run(); }) {}
    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            latest_ = 0;
        }
        wake_.notify_one();
        thread_.join();
    }

    void submit(Job job)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            latest_ = job.generation;
            job_ = std::move(job);
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || job_.has_value(); });
                if (quit_) return;
                job = std::move(*job_);
                job_.reset();
            }
            std::optional<Outcome> outcome = compute(job);
            if (!outcome) continue; // dropped for a newer request
            // The view outlives this thread (its destructor joins it), and an event still queued
            // when the view goes dies with it.
            QMetaObject::invokeMethod(
                view_, [view = view_, done = std::move(*outcome)] { view->accept(done); }, Qt::QueuedConnection);
        }
    }

    bool stale(quint64 generation) const { return latest_.load() != generation; }

    std::optional<Outcome> compute(const Job& job)
    {
        Outcome outcome;
        outcome.generation = job.generation;
        if (job.path == cachedPath_ && job.kind == cachedKind_ && job.variant == cachedVariant_ && unchanged(job.path)) {
            outcome.samples = qint64(samples_.size());
            outcome.columns = columnsOf(samples_, outcome.samples, job.width);
            return outcome;
        }
        cachedPath_.clear();
        samples_.clear();
        samples_.shrink_to_fit();
        cachedSize_ = fileSize(job.path);
        cachedTime_ = modified(job.path);
        const qint64 expected =
            cachedSize_ < 0 ? -1 : qint64(grisp::samplesIn(uint64_t(cachedSize_), grisp::VoxKind(job.kind)));
        if (expected >= 0 && expected > keptSamplesLimit.load()) {
            // Too long to keep: summed into the columns as it is decoded, again for a new width.
            std::vector<WaveColumn> columns(size_t(std::max(0, job.width)));
            int column = 0;
            qint64 count = 0, columnEnd = job.width > 0 ? expected / job.width : 0;
            const bool whole = decode(job, [&](const uint8_t* samples, int n) {
                for (int i = 0; i < n; ++i, ++count) {
                    while (count >= columnEnd && column + 1 < job.width)
                        columnEnd = qint64(++column + 1) * expected / job.width;
                    if (job.width > 0) include(columns[size_t(column)], samples[i]);
                }
            });
            if (!whole) return std::nullopt;
            outcome.samples = count;
            outcome.columns = std::move(columns);
            return outcome;
        }
        if (expected > 0) samples_.reserve(size_t(expected));
        if (!decode(job, [this](const uint8_t* samples, int n) { samples_.insert(samples_.end(), samples, samples + n); })) {
            samples_.clear();
            return std::nullopt;
        }
        cachedPath_ = job.path;
        cachedKind_ = job.kind;
        cachedVariant_ = job.variant;
        if (stale(job.generation)) return std::nullopt;
        outcome.samples = qint64(samples_.size());
        outcome.columns = columnsOf(samples_, outcome.samples, job.width);
        return outcome;
    }

    // Hands take the samples the device is given for the file, block by block: ADPCM decoded from
    // the file's start in Play's blocks, PCM as it stands, the 16-bit codings as 8-bit levels
    // (drawingLevel). A file that cannot be read gives no samples (and draws as empty). False
    // when a newer request came first.
    template <class Take>
    bool decode(const Job& job, Take take)
    {
        try {
            ByteFile file = ByteFile::openExisting(job.path, ByteFile::Access::ReadOnly);
            grisp::InputBuffer input(file);
            constexpr int BlockSize = 1024;
            uint8_t block[BlockSize];
            uint8_t decoded[2 * BlockSize];
            AdpcmState state;
            const bool wide = job.kind != VT_ADPCM && job.kind != VT_PCM;
            std::optional<grisp::TelephonyDecoder> telephony;
            std::vector<int16_t> samples;
            std::vector<uint8_t> levels;
            const grisp::VoxCoding* coding = grisp::codingOf(grisp::VoxKind(job.kind));
            if (wide) {
                telephony.emplace(grisp::VoxKind(job.kind));
                samples.resize(grisp::TelephonyDecoder::mostSamples(BlockSize));
                levels.resize(samples.size());
            }
            int n;
            do {
                if (stale(job.generation)) return false;
                n = input.read(block, BlockSize);
                if (job.kind == VT_ADPCM) {
                    DecodeBlock(block, decoded, state, n, job.variant);
                    take(decoded, 2 * n);
                } else if (wide) {
                    const size_t count = telephony->decode(block, size_t(n), samples.data());
                    for (size_t i = 0; i < count; ++i) levels[i] = drawingLevel(samples[i], *coding);
                    take(levels.data(), int(count));
                } else {
                    take(block, n);
                }
            } while (n == BlockSize && !(telephony && telephony->stoppedAt()));
        } catch (const std::exception&) {
        }
        return true;
    }

    // A 16-bit sample as the 8-bit level its column is drawn with: 0 and 255 (clipped) only at
    // the coding's own scale ends, every other sample rounded into 1 to 254.
    static uint8_t drawingLevel(int16_t sample, const grisp::VoxCoding& coding)
    {
        if (sample <= coding.lowest) return 0;
        if (sample >= coding.highest) return 255;
        return uint8_t(std::clamp((sample + 32768 + 128) >> 8, 1, 254));
    }

    static qint64 fileSize(const std::string& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
        return qint64(info.st_size);
    }

    static qint64 modified(const std::string& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return -1;
        return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }

    bool unchanged(const std::string& path) const
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && qint64(info.st_size) == cachedSize_
               && modified(path) == cachedTime_;
    }

    WaveformView* view_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_;
    bool quit_ = false;
    std::atomic<quint64> latest_{0};
    // Touched by the worker thread only.
    std::string cachedPath_;
    playmodes cachedKind_ = VT_ADPCM;
    AdpcmVariant cachedVariant_ = AdpcmVariant::Dialogic;
    qint64 cachedSize_ = -1;
    qint64 cachedTime_ = -1;
    std::vector<uint8_t> samples_;
    std::thread thread_; // last, so it starts once everything above is made
};

WaveformView::WaveformView(QWidget* parent) : QWidget(parent), worker_(std::make_unique<Worker>(this))
{
    setObjectName(QStringLiteral("waveformView"));
    setToolTip(QStringLiteral("Click to play from there"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

WaveformView::~WaveformView() = default;

void WaveformView::setKeptSamplesLimit(qint64 samples)
{
    keptSamplesLimit.store(samples);
}

void WaveformView::setActive(bool active)
{
    if (active_ == active) return;
    active_ = active;
    if (!active_) clearFile();
    update();
}

QRect WaveformView::plotRect() const
{
    return rect().adjusted(Margin, 4, -Margin, -4);
}

void WaveformView::showFile(const QString& name, playmodes kind, int rate, AdpcmVariant variant)
{
    if (!active_) return;
    showingRecording_ = false;
    const bool same = name == file_ && kind == kind_ && variant == variant_;
    file_ = name;
    kind_ = kind == VT_EURISTIC ? VT_ADPCM : kind;
    variant_ = variant;
    rate_ = rate;
    if (!same) playHead_ = -1;
    request();
}

void WaveformView::clearFile()
{
    ++generation_;
    file_.clear();
    computed_ = false;
    samples_ = 0;
    columns_.clear();
    playHead_ = -1;
    if (!recording_) showingRecording_ = false;
    update();
}

void WaveformView::request()
{
    computed_ = false;
    columns_.clear();
    update();
    if (file_.isEmpty()) return;
    worker_->submit({++generation_, fileNameBytes(file_), kind_, variant_, plotRect().width()});
}

void WaveformView::accept(const Outcome& outcome)
{
    if (outcome.generation != generation_) return; // a newer request is on its way
    samples_ = outcome.samples;
    columns_ = outcome.columns;
    computed_ = true;
    update();
    emit columnsComputed();
}

qint64 WaveformView::sampleAt(int x) const
{
    const QRect plot = plotRect();
    if (samples_ <= 0 || plot.width() <= 0) return 0;
    const int column = std::clamp(x - plot.left(), 0, plot.width() - 1);
    return std::min(qint64(column) * samples_ / plot.width(), samples_ - 1);
}

std::vector<int> WaveformView::tickPositions() const
{
    std::vector<int> ticks;
    const QRect plot = plotRect();
    if (!computed_ || samples_ <= 0 || rate_ <= 0 || plot.width() <= 0) return ticks;
    static constexpr int Steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    qint64 step = 0;
    for (int seconds : Steps) {
        step = qint64(seconds) * rate_;
        if (step * plot.width() >= 8 * samples_) break;
    }
    for (qint64 at = step; at < samples_; at += step) ticks.push_back(plot.left() + int(at * plot.width() / samples_));
    return ticks;
}

void WaveformView::setPlayHead(qint64 sample)
{
    if (sample == playHead_) return;
    const int before = playHeadX();
    playHead_ = sample < 0 ? -1 : sample;
    const int after = playHeadX();
    if (before == after) return;
    // Only the strips of the old and the new head are drawn again.
    if (before >= 0) update(before - 1, 0, 4, height());
    if (after >= 0) update(after - 1, 0, 4, height());
}

int WaveformView::playHeadX() const
{
    const QRect plot = plotRect();
    if (playHead_ < 0 || samples_ <= 0 || file_.isEmpty() || plot.width() <= 0) return -1;
    const qint64 column = std::min(playHead_ * plot.width() / samples_, qint64(plot.width() - 1));
    return plot.left() + int(column);
}

void WaveformView::startRecording(int rate)
{
    clearFile();
    recording_ = true;
    showingRecording_ = active_;
    rate_ = rate;
    recordedSamples_ = 0;
    level_ = 0;
    recordedChunks_.clear();
    partialChunk_ = WaveColumn();
    partialCount_ = 0;
    update();
}

void WaveformView::addRecorded(const uint8_t* samples, int32_t size)
{
    if (!recording_) return;
    int peak = 0;
    for (int32_t i = 0; i < size; ++i) {
        peak = std::max(peak, std::abs(int(samples[i]) - 128));
        include(partialChunk_, samples[i]);
        if (++partialCount_ == ChunkSamples) {
            recordedChunks_.push_back(partialChunk_);
            partialChunk_ = WaveColumn();
            partialCount_ = 0;
        }
    }
    level_ = std::min(peak, 128);
    recordedSamples_ += size;
    update();
}

void WaveformView::endRecording()
{
    if (!recording_) return;
    recording_ = false;
    level_ = 0;
    if (partialCount_ > 0) recordedChunks_.push_back(partialChunk_);
    partialChunk_ = WaveColumn();
    partialCount_ = 0;
    update();
}

void WaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!file_.isEmpty() && event->size().width() != event->oldSize().width()) request();
}

void WaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !computed_ || samples_ <= 0 || recording_) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    if (!plotRect().contains(at)) return;
    emit seekRequested(sampleAt(at.x()));
}

void WaveformView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!active_) return;
    const QRect plot = plotRect();
    const auto yOf = [&plot](int sample) { return plot.top() + (255 - sample) * (plot.height() - 1) / 255; };
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(plot.left(), yOf(128), plot.right(), yOf(128));

    if (showingRecording_) {
        paintRecording(painter, plot);
        return;
    }
    if (!computed_) return;
    const int first = std::max(0, event->rect().left() - plot.left());
    const int last = std::min(int(columns_.size()) - 1, event->rect().right() - plot.left());
    for (int c = first; c <= last; ++c) {
        const WaveColumn& column = columns_[size_t(c)];
        if (column.empty) continue;
        painter.setPen(column.clipped ? ClipColour : WaveColour);
        painter.drawLine(plot.left() + c, yOf(column.high), plot.left() + c, yOf(column.low));
    }
    painter.setPen(palette().color(QPalette::Mid));
    for (int x : tickPositions()) painter.drawLine(x, plot.bottom() + 1, x, rect().bottom() - 1); // under the drawing
    if (const int head = playHeadX(); head >= 0) {
        // Two pixels wide, so it shows over a dense waveform.
        painter.fillRect(QRect(head, rect().top() + 1, 2, rect().height() - 2), HeadColour);
    }
}

void WaveformView::paintRecording(QPainter& painter, const QRect& plot) const
{
    // The recording fills the width as it grows until RecordingSpanSeconds, then shrinks to fit.
    const qint64 chunks = qint64(recordedChunks_.size());
    const qint64 span = std::max(chunks, std::max<qint64>(1, RecordingSpanSeconds * rate_ / ChunkSamples));
    const auto yOf = [&plot](int sample) { return plot.top() + (255 - sample) * (plot.height() - 1) / 255; };
    for (int c = 0; c < plot.width(); ++c) {
        const qint64 from = qint64(c) * span / plot.width();
        const qint64 to = std::max(qint64(c + 1) * span / plot.width(), from + 1);
        if (from >= chunks) break;
        WaveColumn column;
        for (qint64 i = from; i < std::min(to, chunks); ++i) include(column, recordedChunks_[size_t(i)]);
        if (column.empty) continue;
        painter.setPen(column.clipped ? ClipColour : WaveColour);
        painter.drawLine(plot.left() + c, yOf(column.high), plot.left() + c, yOf(column.low));
    }
    if (!recording_) return;
    // The level meter: a bar in the right margin, red at the limit.
    const int full = plot.height();
    const int bar = level_ * full / 128;
    const QRect meter(rect().right() - Margin + 2, plot.bottom() - bar + 1, Margin - 4, bar);
    painter.fillRect(meter, level_ >= 127 ? ClipColour : QColor(40, 160, 60));
}
