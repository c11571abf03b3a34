/*
 * Draws either a file's waveform, one column to a pixel of the plot, or a recording as it comes
 * in. For a file, showFile or a change of width submits a request to the worker, and accept takes
 * the columns back; generation_ ties the two together, so a superseded result is dropped. A
 * recording bypasses the worker: addRecorded folds its samples into chunks, which paintRecording
 * merges into columns at each paint. The play head, the ticks and clicks all map between pixels
 * and samples through samples_. addRecorded and endRecording do nothing unless startRecording came
 * first.
 */
#include "WaveformView.h"

#include "FileNames.h"
#include "WaveformWorker.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr int ChunkSamples = 32;             // the recording's finest column
constexpr qint64 RecordingSpanSeconds = 10;  // a recording fills the view's width from this long on

const QColor WaveColour(31, 78, 140);
const QColor ClipColour(204, 32, 32);
const QColor HeadColour(230, 120, 0);

// The y of an 8-bit drawing level in the plot: 255 at the top, 0 at the bottom.
int yOf(const QRect& plot, int level)
{
    // In a plot 52 pixels high, level 128 lies 127 * 51 / 255 = 25 pixels below the top.
    return plot.top() + (255 - level) * (plot.height() - 1) / 255;
}

} // namespace

WaveformView::WaveformView(QWidget* parent)
    : QWidget(parent), worker_(std::make_unique<WaveformWorker>(this, [this](const WaveformWorker::Outcome& outcome) {
          accept(outcome.generation, outcome.samples, outcome.columns);
      }))
{
    setObjectName(QStringLiteral("waveformView"));
    setToolTip(QStringLiteral("Click to play from there"));
    // Qt then leaves the background alone, so paintEvent has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defaulted here, where WaveformWorker is a complete type, as the unique_ptr needs to delete it.
WaveformView::~WaveformView() = default;

void WaveformView::setKeptSamplesLimit(qint64 samples)
{
    grisp::WaveSummary::setKeptSamplesLimit(samples);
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

// Not to be called while a recording runs, as it would take the recording off the view;
// TForm1::showWaveform checks for that.
void WaveformView::showFile(const QString& name, playmodes kind, int rate, AdpcmVariant variant)
{
    if (!active_) return;
    showingRecording_ = false;
    const bool same = name == file_ && kind == kind_ && variant == variant_;
    file_ = name;
    kind_ = kind == VT_EURISTIC ? VT_ADPCM : kind;
    variant_ = variant;
    rate_ = rate;
    // The head survives a redraw of the same file in the same coding, such as after a change of
    // rate.
    if (!same) playHead_ = -1;
    request();
}

void WaveformView::clearFile()
{
    // A result still being computed now fails accept's check and cannot bring the cleared file
    // back.
    ++generation_;
    file_.clear();
    computed_ = false;
    samples_ = 0;
    columns_.clear();
    playHead_ = -1;
    // Clearing the file during a recording leaves the recording on view; a finished one goes.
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

void WaveformView::accept(quint64 generation, qint64 samples, const std::vector<WaveColumn>& columns)
{
    if (generation != generation_) return; // a newer request is on its way
    samples_ = samples;
    columns_ = columns;
    computed_ = true;
    update();
    emit columnsComputed();
}

// With 80000 samples over 400 pixels, a click 100 pixels into the plot gives sample 20000. An x
// outside the plot counts as its nearest edge.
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
        // Takes the first step that sets ticks at least 8 pixels apart. For 60 seconds at 8000 per
        // second over 400 pixels, 1 second gives under 7 pixels and 2 seconds give 13, so 2 is
        // taken. If none is wide enough, the hour stays.
        if (step * plot.width() >= 8 * samples_) break;
    }
    for (qint64 at = step; at < samples_; at += step) ticks.push_back(plot.left() + int(at * plot.width() / samples_));
    return ticks;
}

void WaveformView::setPlayHead(qint64 sample)
{
    if (sample == playHead_) return;
    // Taken before playHead_ changes, so the old strip can be erased; progress within one pixel
    // repaints nothing.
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
    // A head at or past the end stays in the last column.
    const qint64 column = std::min(playHead_ * plot.width() / samples_, qint64(plot.width() - 1));
    return plot.left() + int(column);
}

void WaveformView::startRecording(int rate)
{
    clearFile();
    recording_ = true;
    // Chunks are gathered even while the view is inactive, but not shown.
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
        partialChunk_.add(samples[i]);
        // A chunk may span two calls: the partial one is carried over and is not drawn until it is
        // full or the recording ends.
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

// Keeps the last, shorter chunk and leaves showingRecording_ set, so the finished recording stays
// on view until showFile or clearFile.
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
    // Columns are computed for one width, so a new width needs a new request; a new height is
    // handled by yOf when painting.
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
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(plot.left(), yOf(plot, 128), plot.right(), yOf(plot, 128));

    if (showingRecording_) {
        paintRecording(painter, plot);
        return;
    }
    if (!computed_) return;
    // Only columns inside the exposed area are drawn, which keeps a moving play head cheap. With
    // no columns last is -1 and the loop does not run.
    const int first = std::max(0, event->rect().left() - plot.left());
    const int last = std::min(int(columns_.size()) - 1, event->rect().right() - plot.left());
    for (int c = first; c <= last; ++c) drawColumn(painter, plot, plot.left() + c, columns_[size_t(c)]);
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
    // At 8000 per second the span is at least 10 * 8000 / 32 = 2500 chunks, so after 2 seconds
    // (500 chunks) a fifth of the width is filled. Beyond 2500 the chunks themselves set the span.
    const qint64 span = std::max(chunks, std::max<qint64>(1, RecordingSpanSeconds * rate_ / ChunkSamples));
    for (int c = 0; c < plot.width(); ++c) {
        const grisp::ColumnSpan part = grisp::columnSpan(c, span, plot.width());
        if (part.from >= chunks) break;
        WaveColumn column;
        for (int64_t i = part.from; i < std::min<int64_t>(part.to, chunks); ++i) column.add(recordedChunks_[size_t(i)]);
        drawColumn(painter, plot, plot.left() + c, column);
    }
    if (!recording_) return;
    // The level meter: a bar in the right margin, red at the limit.
    const int full = plot.height();
    // The bar grows up from the plot's bottom: level 64 fills half the height.
    const int bar = level_ * full / 128;
    const QRect meter(rect().right() - Margin + 2, plot.bottom() - bar + 1, Margin - 4, bar);
    // Red starts at 127 because a sample of 255 is only 127 above the middle, while 0 is 128 below
    // it.
    painter.fillRect(meter, level_ >= 127 ? ClipColour : QColor(40, 160, 60));
}

void WaveformView::drawColumn(QPainter& painter, const QRect& plot, int x, const WaveColumn& column)
{
    // A column without samples has no range to draw.
    if (column.empty) return;
    painter.setPen(column.clipped ? ClipColour : WaveColour);
    painter.drawLine(x, yOf(plot, column.high), x, yOf(plot, column.low));
}
