#include "QtWaveInput.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QThread>

namespace platform {

namespace {

// A capture that delivers nothing for this long has lost its source.
constexpr int SilentSourceMilliseconds = 5000;
// At a stop, what the server still holds for the stream is taken for up to this long...
constexpr int DrainMilliseconds = 500;
// ...until it has been quiet this long and the stream has caught up with the clock.
constexpr int QuietMilliseconds = 60;

} // namespace

QtWaveInput::QtWaveInput(bool mapper, const QAudioDevice& device, const WAVEFORMATEX& format,
                         UtilityWindow* window)
    : QtWaveDevice(false, mapper, device, format, window), format_(qtAudioFormat(format))
{
}

QtWaveInput::~QtWaveInput()
{
    timer_.stop();
    if (source_ && capturing_ && !dead_) source_->stop();
}

MMRESULT QtWaveInput::start()
{
    if (dead_)
        return MMSYSERR_NODRIVER;
    if (capturing_)
        return MMSYSERR_NOERROR;
    if (!devicePresent()) {
        fail();
        return MMSYSERR_NODRIVER;
    }
    if (!source_)
        source_ = std::make_unique<QAudioSource>(currentDevice(), format_);
    source_->setBufferSize(bufferBytes());
    capture_ = source_->start();
    if (!capture_) {
        fail();
        return MMSYSERR_NODRIVER;
    }
    capturing_ = true;
    captured_ = 0;
    sinceStart_.start();
    sinceData_.start();
    QObject::connect(capture_, &QIODevice::readyRead, this, [this] { step(); });
    timer_.start();
    return MMSYSERR_NOERROR;
}

void QtWaveInput::stop()
{
    if (!capturing_)
        return;
    drain();
    stopSource();
    if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0)
        handBackOldest();
}

void QtWaveInput::reset()
{
    if (capturing_) {
        step();
        stopSource();
    }
    while (!queue_.empty())
        handBackOldest();
}

// Takes what the server still holds for the stream: it keeps reading while sound keeps
// arriving or the stream lags behind the clock, up to DrainMilliseconds. Only posted events and
// timers run meanwhile, never the user's input.
void QtWaveInput::drain()
{
    QElapsedTimer clock;
    clock.start();
    step();
    qint64 seen = captured_;
    QElapsedTimer quiet;
    quiet.start();
    while (capturing_ && !dead_ && !queue_.empty() && clock.elapsed() < DrainMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 5);
        step();
        if (captured_ != seen) {
            seen = captured_;
            quiet.start();
        }
        const qint64 due = sinceStart_.elapsed() * qint64(bytesPerSecond_) / 1000;
        const qint64 lagMs = bytesPerSecond_ ? (due - captured_) * 1000 / qint64(bytesPerSecond_) : 0;
        if (quiet.elapsed() >= QuietMilliseconds && lagMs < QuietMilliseconds + 40)
            break;
        QThread::msleep(2);
    }
}

void QtWaveInput::stopSource()
{
    timer_.stop();
    if (!capturing_)
        return;
    capturing_ = false;
    // A source that failed is not called again; Qt may have destroyed its capture device.
    if (dead_)
        return;
    if (capture_)
        QObject::disconnect(capture_, nullptr, this, nullptr);
    capture_ = nullptr;
    // Kept until the stream goes: Qt's PulseAudio thread may still report to a source just stopped.
    source_->stop();
}

void QtWaveInput::step()
{
    if (!capturing_ || dead_)
        return;
    if (!capture_ || source_->error() == QAudio::FatalError || source_->error() == QAudio::OpenError) {
        fail();
        return;
    }
    qint64 got = 0;
    while (!queue_.empty()) {
        WAVEHDR* header = queue_.front();
        const qint64 room = qint64(header->dwBufferLength) - qint64(header->dwBytesRecorded);
        if (room > 0) {
            const qint64 n = capture_->read(header->lpData + header->dwBytesRecorded, room);
            if (n <= 0)
                break;
            header->dwBytesRecorded += DWORD(n);
            got += n;
            if (n < room)
                break;
        }
        handBackOldest();
    }
    // Without a buffer to fill, what the device captures is lost, as on any device.
    if (queue_.empty() && capture_->bytesAvailable() > 0)
        got += capture_->readAll().size();
    captured_ += got;
    if (got > 0)
        sinceData_.start();
    else if (sinceData_.elapsed() > SilentSourceMilliseconds)
        fail();
}

void QtWaveInput::handBackOldest()
{
    WAVEHDR* header = queue_.front();
    queue_.pop_front();
    handBack(*header);
}

} // namespace platform
