#include "QtWaveOutput.h"

#include <QAudioSink>
#include <QIODevice>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// A sink that plays nothing for this long while it holds sound is taken as gone.
constexpr int StallMilliseconds = 2000;

} // namespace

QtWaveOutput::QtWaveOutput(bool mapper, const QAudioDevice& device, const WAVEFORMATEX& format,
                           UtilityWindow* window)
    : QtWaveDevice(true, mapper, device, format, window), format_(qtAudioFormat(format))
{
}

QtWaveOutput::~QtWaveOutput()
{
    timer_.stop();
    if (sink_ && running_ && !dead_) sink_->stop();
}

MMRESULT QtWaveOutput::queue(WAVEHDR& header)
{
    if (MMRESULT result = enqueue(header))
        return result;
    offset_ = queue_.size() == 1 ? 0 : offset_;
    tick();
    if (!timer_.isActive())
        timer_.start();
    return MMSYSERR_NOERROR;
}

void QtWaveOutput::reset()
{
    std::vector<WAVEHDR*> back;
    for (const Fed& fed : fed_)
        back.push_back(fed.header);
    for (WAVEHDR* header : queue_)
        back.push_back(header);
    fed_.clear();
    queue_.clear();
    offset_ = 0;
    stopSink();
    for (WAVEHDR* header : back)
        handBack(*header);
}

void QtWaveOutput::startSink()
{
    if (running_)
        return;
    // Qt waits for good for a stream on a sink that no longer exists: check first.
    if (!devicePresent()) {
        fail();
        return;
    }
    position_ = 0;
    lastPlayed_ = 0;
    sinceProgress_.start();
    const QAudioDevice device = currentDevice();
    if (!sink_ || device.id() != sinkDevice_) {
        if (sink_)
            retired_.push_back(std::move(sink_));
        sink_ = std::make_unique<QAudioSink>(device, format_);
        sinkDevice_ = device.id();
    }
    sink_->setBufferSize(bufferBytes());
    running_ = true;
    pushed_ = sink_->start();
    if (!pushed_ || sink_->error() == QAudio::OpenError)
        fail();
}

void QtWaveOutput::stopSink()
{
    timer_.stop();
    pushed_ = nullptr;
    // A sink that failed is not called again.
    if (!running_ || dead_)
        return;
    running_ = false;
    sink_->stop();
}

// Moves queued bytes into the sink as it has room, then hands back the blocks it has played.
void QtWaveOutput::step()
{
    if (dead_)
        return;
    if (!queue_.empty())
        startSink();
    if (dead_ || !running_)
        return;
    if (sink_->error() == QAudio::FatalError || sink_->error() == QAudio::OpenError) {
        fail();
        return;
    }
    while (!queue_.empty()) {
        WAVEHDR* header = queue_.front();
        qint64 left = qint64(header->dwBufferLength) - offset_;
        if (left > 0 && left < blockAlign_) {
            // A trailing partial frame cannot be played; skip it rather than wait for it.
            offset_ = header->dwBufferLength;
            left = 0;
        }
        if (left > 0) {
            const qint64 room = pushed_ ? qint64(sink_->bytesFree()) : 0;
            const qint64 chunk = std::min(left, room) / blockAlign_ * blockAlign_;
            if (chunk <= 0)
                break;
            const qint64 written = pushed_->write(header->lpData + offset_, chunk);
            if (written <= 0)
                break;
            offset_ += written;
            position_ += written;
            if (offset_ < qint64(header->dwBufferLength))
                break;
        }
        // Wholly in the sink (or empty): done once the sink has played up to here.
        queue_.pop_front();
        offset_ = 0;
        fed_.push_back({header, position_});
    }
    const qint64 played = pushed_ ? sink_->processedUSecs() * qint64(bytesPerSecond_) / 1000000 : 0;
    // When everything fed has been taken and the sink ran dry, all of it has been played.
    const bool drained = queue_.empty() && pushed_ && sink_->state() == QAudio::IdleState
        && sink_->bytesFree() >= sink_->bufferSize();
    // A sink that stops making progress with sound still in it has lost its device (Qt does not
    // always say so): give everything back rather than wait for good.
    if (played != lastPlayed_ || fed_.empty()) {
        lastPlayed_ = played;
        sinceProgress_.start();
    } else if (sinceProgress_.elapsed() > StallMilliseconds) {
        fail();
        return;
    }
    while (!fed_.empty() && (fed_.front().end <= played || drained)) {
        WAVEHDR* header = fed_.front().header;
        fed_.pop_front();
        handBack(*header);
    }
    // With nothing left the stream is stopped; the next block starts it afresh, so its timing
    // starts from zero again.
    if (queue_.empty() && fed_.empty())
        stopSink();
}

} // namespace platform
