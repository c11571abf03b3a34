#include "WaveAudioQt.h"

#include "SoundExit.h"
#include "UtilityWindow.h"
#include "WaveStream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>

namespace platform {

namespace {

// The sink keeps this much sound buffered: enough to ride over a busy event loop, little enough
// that a done notification is not far ahead of what is heard.
constexpr int BufferMilliseconds = 200;
// How often the streams are fed, drained and checked.
constexpr int TickMilliseconds = 10;
// A sink that plays nothing for this long while it holds sound is taken as gone.
constexpr int StallMilliseconds = 2000;
// How often a running stream checks that its device is still listed.
constexpr int PresenceCheckMilliseconds = 250;

QAudioFormat toQt(const WAVEFORMATEX& f)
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

bool findDevice(bool output, UINT number, QAudioDevice& device)
{
    if (number == WAVE_MAPPER) {
        device = output ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput();
        return !device.isNull();
    }
    const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
    if (number >= UINT(list.size()))
        return false;
    device = list[qsizetype(number)];
    return true;
}

} // namespace

// One open device: its Qt stream and the headers it holds.
class QtWaveStream : public QObject, public WaveStream {
public:
    QtWaveStream(bool output, const QAudioDevice& device, const WAVEFORMATEX& format, UtilityWindow* window)
        : WaveStream(output, window), bytesPerSecond_(format.nAvgBytesPerSec),
          blockAlign_(format.nBlockAlign), deviceId_(device.id())
    {
        const QAudioFormat qtFormat = toQt(format);
        const qsizetype buffer = std::max<qsizetype>(
            blockAlign_, qsizetype(bytesPerSecond_) * BufferMilliseconds / 1000 / blockAlign_ * blockAlign_);
        if (output) {
            sink_ = new QAudioSink(device, qtFormat, this);
            sink_->setBufferSize(buffer);
        } else {
            source_ = new QAudioSource(device, qtFormat, this);
            source_->setBufferSize(buffer);
        }
        timer_.setInterval(TickMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }

    ~QtWaveStream() override
    {
        timer_.stop();
        if (sink_)
            sink_->stop();
        if (source_)
            source_->stop();
    }

    MMRESULT queue(WAVEHDR& header) override { return output() ? write(&header) : add(&header); }
    void reset() override { output() ? resetOutput() : resetInput(); }
    bool holds() const override { return !queue_.empty() || !fed_.empty(); }
    void stop() override { stopInput(); }

    // The system's device list changed: a stream whose device left it has lost its device (the
    // server may move the stream elsewhere or fail it, and a sink started on a vanished device
    // can wait for good), so it hands everything back and takes nothing more.
    void devicesChanged(const QList<QAudioDevice>& list)
    {
        if (!listed(list))
            fail();
    }

    // --- output

    MMRESULT write(WAVEHDR* header)
    {
        if (dead_)
            return MMSYSERR_NODRIVER;
        markQueued(*header);
        queue_.push_back(header);
        offset_ = queue_.size() == 1 ? 0 : offset_;
        tick();
        if (!timer_.isActive())
            timer_.start();
        return MMSYSERR_NOERROR;
    }

    void resetOutput()
    {
        // Everything fed or queued comes back at once, in order; the sink drops what it holds.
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

    // --- input

    MMRESULT add(WAVEHDR* header)
    {
        if (dead_)
            return MMSYSERR_NODRIVER;
        markQueued(*header);
        queue_.push_back(header);
        return MMSYSERR_NOERROR;
    }

    MMRESULT start() override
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
        QObject::connect(capture_, &QIODevice::readyRead, this, [this] { drain(); });
        timer_.start();
        return MMSYSERR_NOERROR;
    }

    void stopInput()
    {
        if (!capture_)
            return;
        drain();
        stopSource();
        if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0)
            handBackInput();
    }

    void resetInput()
    {
        if (capture_) {
            drain();
            stopSource();
        }
        while (!queue_.empty())
            handBackInput();
    }

private:
    bool listed(const QList<QAudioDevice>& list) const
    {
        return std::any_of(list.begin(), list.end(), [&](const QAudioDevice& device) { return device.id() == deviceId_; });
    }

    bool devicePresent() const
    {
        return listed(output() ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs());
    }

    // Checks now and then that the device is still listed (the change signal is not always
    // prompt). True while it is.
    bool stillThere()
    {
        if (sincePresenceCheck_.isValid() && sincePresenceCheck_.elapsed() < PresenceCheckMilliseconds)
            return true;
        sincePresenceCheck_.start();
        if (devicePresent())
            return true;
        fail();
        return false;
    }

    struct Fed {
        WAVEHDR* header;
        qint64 end;  // stream position (bytes) just after its last byte
    };

    void tick()
    {
        if (!stillThere())
            return;
        if (output())
            feed();
        else
            drain();
    }

    void startSink()
    {
        if (pushed_)
            return;
        // Qt waits for good for a stream on a sink that no longer exists: check first.
        if (!devicePresent()) {
            fail();
            return;
        }
        position_ = 0;
        lastPlayed_ = 0;
        sinceProgress_.start();
        pushed_ = sink_->start();
        if (!pushed_ || sink_->error() == QAudio::OpenError)
            fail();
    }

    void stopSink()
    {
        if (pushed_) {
            sink_->stop();
            pushed_ = nullptr;
        }
        timer_.stop();
    }

    void stopSource()
    {
        if (capture_) {
            QObject::disconnect(capture_, nullptr, this, nullptr);
            source_->stop();
            capture_ = nullptr;
        }
        timer_.stop();
    }

    // Moves queued bytes into the sink as it has room, then hands back the blocks it has played.
    void feed()
    {
        if (dead_)
            return;
        if (!queue_.empty())
            startSink();
        if (dead_)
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
        // A sink that stops making progress with sound still in it has lost its device (Qt does
        // not always say so): give everything back rather than wait for good.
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
        // With nothing left the stream is stopped; the next block starts it afresh, so its
        // timing starts from zero again.
        if (queue_.empty() && fed_.empty())
            stopSink();
    }

    // Moves captured bytes into the queued buffers, handing back each one that is full.
    void drain()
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
            handBackInput();
        }
        // Without a buffer to fill, what the device captures is lost, as on any device.
        if (queue_.empty() && capture_->bytesAvailable() > 0)
            capture_->readAll();
    }

    void handBackInput()
    {
        WAVEHDR* header = queue_.front();
        queue_.pop_front();
        handBack(*header);
    }

    // The device failed or went away: hand everything back so that nothing waits for it.
    void fail()
    {
        if (dead_)
            return;
        dead_ = true;
        if (output())
            resetOutput();
        else
            resetInput();
    }

    DWORD bytesPerSecond_;
    qint64 blockAlign_;
    QByteArray deviceId_;
    QAudioSink* sink_ = nullptr;
    QAudioSource* source_ = nullptr;
    QIODevice* pushed_ = nullptr;
    QIODevice* capture_ = nullptr;
    QTimer timer_;
    std::deque<WAVEHDR*> queue_;
    std::deque<Fed> fed_;
    qint64 offset_ = 0;
    qint64 position_ = 0;
    qint64 lastPlayed_ = 0;
    QElapsedTimer sinceProgress_;
    QElapsedTimer sincePresenceCheck_;
    bool dead_ = false;
};

QtWaveBackend::QtWaveBackend()
{
    noteSoundUsed();
}
QtWaveBackend::~QtWaveBackend() = default;

void QtWaveBackend::watchDevices()
{
    if (devices_)
        return;
    devices_ = std::make_unique<QMediaDevices>();
    const auto changed = [this](bool output) {
        const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
        streams().forEach([&](WaveStream& stream) {
            if (stream.output() == output)
                static_cast<QtWaveStream&>(stream).devicesChanged(list);
        });
    };
    QObject::connect(devices_.get(), &QMediaDevices::audioOutputsChanged, devices_.get(), [=] { changed(true); });
    QObject::connect(devices_.get(), &QMediaDevices::audioInputsChanged, devices_.get(), [=] { changed(false); });
}

bool QtWaveBackend::hasDevice(bool output, UINT number)
{
    QAudioDevice device;
    return findDevice(output, number, device);
}

MMRESULT QtWaveBackend::open(bool output, UINT number, const WAVEFORMATEX& format, UtilityWindow* window,
                             int32_t& handle)
{
    QAudioDevice device;
    if (!findDevice(output, number, device))
        return MMSYSERR_BADDEVICEID;
    if (!device.isFormatSupported(toQt(format)))
        return WAVERR_BADFORMAT;
    watchDevices();
    handle = streams().add(std::make_unique<QtWaveStream>(output, device, format, window));
    return MMSYSERR_NOERROR;
}

UINT QtWaveBackend::deviceCount(bool output)
{
    return UINT((output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs()).size());
}

QString QtWaveBackend::deviceName(bool output, UINT device)
{
    const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
    return device < UINT(list.size()) ? list[qsizetype(device)].description() : QString();
}

} // namespace platform
