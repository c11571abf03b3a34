#include "QtWaveInput.h"

#include <QAudioSource>
#include <QIODevice>

namespace platform {

QtWaveInput::QtWaveInput(const QAudioDevice& device, const WAVEFORMATEX& format, UtilityWindow* window)
    : QtWaveDevice(false, device, format, window), source_(new QAudioSource(device, qtAudioFormat(format), this))
{
    source_->setBufferSize(bufferBytes());
}

QtWaveInput::~QtWaveInput()
{
    timer_.stop();
    source_->stop();
}

MMRESULT QtWaveInput::start()
{
    if (dead_)
        return MMSYSERR_NODRIVER;
    if (capture_)
        return MMSYSERR_NOERROR;
    if (!devicePresent()) {
        fail();
        return MMSYSERR_NODRIVER;
    }
    capture_ = source_->start();
    if (!capture_) {
        fail();
        return MMSYSERR_NODRIVER;
    }
    QObject::connect(capture_, &QIODevice::readyRead, this, [this] { step(); });
    timer_.start();
    return MMSYSERR_NOERROR;
}

void QtWaveInput::stop()
{
    if (!capture_)
        return;
    step();
    stopSource();
    if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0)
        handBackOldest();
}

void QtWaveInput::reset()
{
    if (capture_) {
        step();
        stopSource();
    }
    while (!queue_.empty())
        handBackOldest();
}

void QtWaveInput::stopSource()
{
    if (capture_) {
        QObject::disconnect(capture_, nullptr, this, nullptr);
        source_->stop();
        capture_ = nullptr;
    }
    timer_.stop();
}

void QtWaveInput::step()
{
    if (!capture_ || dead_)
        return;
    if (source_->error() == QAudio::FatalError || source_->error() == QAudio::OpenError) {
        fail();
        return;
    }
    while (!queue_.empty()) {
        WAVEHDR* header = queue_.front();
        const qint64 room = qint64(header->dwBufferLength) - qint64(header->dwBytesRecorded);
        if (room > 0) {
            const qint64 got = capture_->read(header->lpData + header->dwBytesRecorded, room);
            if (got <= 0)
                break;
            header->dwBytesRecorded += DWORD(got);
            if (got < room)
                break;
        }
        handBackOldest();
    }
    // Without a buffer to fill, what the device captures is lost, as on any device.
    if (queue_.empty() && capture_->bytesAvailable() > 0)
        capture_->readAll();
}

void QtWaveInput::handBackOldest()
{
    WAVEHDR* header = queue_.front();
    queue_.pop_front();
    handBack(*header);
}

} // namespace platform
