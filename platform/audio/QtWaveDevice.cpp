#include "QtWaveDevice.h"

#include "DefaultDevice.h"

#include <QMediaDevices>

#include <algorithm>

namespace platform {

namespace {

// The Qt stream keeps this much sound buffered: enough to ride over a busy event loop, little
// enough that a done notification is not far ahead of what is heard.
constexpr int BufferMilliseconds = 200;
// How often the streams are fed, drained and checked.
constexpr int TickMilliseconds = 10;
// How often a running stream on the default device checks that a device is still listed. One on
// a numbered device checks at every tick: when its device goes, the server moves the stream to
// another device at once, and that device's sound must not get into a recording (or the file be
// played there) for more than a tick.
constexpr int PresenceCheckMilliseconds = 250;

} // namespace

QAudioFormat qtAudioFormat(const WAVEFORMATEX& f)
{
    QAudioFormat format;
    format.setSampleRate(int(f.nSamplesPerSec));
    format.setChannelCount(f.nChannels);
    switch (f.wBitsPerSample) {
    case 8: format.setSampleFormat(QAudioFormat::UInt8); break;
    case 16: format.setSampleFormat(QAudioFormat::Int16); break;
    case 32: format.setSampleFormat(QAudioFormat::Int32); break;
    default: format.setSampleFormat(QAudioFormat::Unknown); break;
    }
    return format;
}

QtWaveDevice::QtWaveDevice(bool output, bool mapper, const QAudioDevice& device, const WAVEFORMATEX& format,
                           UtilityWindow* window)
    : WaveStream(output, window), bytesPerSecond_(format.nAvgBytesPerSec), blockAlign_(format.nBlockAlign),
      mapper_(mapper), device_(device), deviceId_(device.id())
{
    timer_.setInterval(TickMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

QtWaveDevice::~QtWaveDevice()
{
    timer_.stop();
}

void QtWaveDevice::devicesChanged(const QList<QAudioDevice>& list)
{
    if (!mapper_ && !listed(list))
        fail();
}

QAudioDevice QtWaveDevice::currentDevice() const
{
    if (!mapper_)
        return device_;
    const QAudioDevice now = defaultDevice(output());
    return now.isNull() ? device_ : now;
}

MMRESULT QtWaveDevice::enqueue(WAVEHDR& header)
{
    if (dead_)
        return MMSYSERR_NODRIVER;
    markQueued(header);
    queue_.push_back(&header);
    return MMSYSERR_NOERROR;
}

void QtWaveDevice::tick()
{
    if (stillThere())
        step();
}

qsizetype QtWaveDevice::bufferBytes() const
{
    return std::max<qsizetype>(blockAlign_,
                               qsizetype(bytesPerSecond_) * BufferMilliseconds / 1000 / blockAlign_ * blockAlign_);
}

bool QtWaveDevice::listed(const QList<QAudioDevice>& list) const
{
    return std::any_of(list.begin(), list.end(), [&](const QAudioDevice& device) { return device.id() == deviceId_; });
}

bool QtWaveDevice::devicePresent() const
{
    if (mapper_)
        return !(output() ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs()).isEmpty();
    return listed(output() ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs());
}

bool QtWaveDevice::stillThere()
{
    if (mapper_ && sincePresenceCheck_.isValid() && sincePresenceCheck_.elapsed() < PresenceCheckMilliseconds)
        return true;
    sincePresenceCheck_.start();
    if (devicePresent())
        return true;
    fail();
    return false;
}

void QtWaveDevice::fail()
{
    if (dead_)
        return;
    dead_ = true;
    lose();
}

} // namespace platform
