// What an open Qt Multimedia stream of either direction shares: the device it was opened on, the
// headers it holds, a timer that drives it from the event loop, and failing when the device goes.
// A stream on the default device (WAVE_MAPPER) takes the server's default at each start, and
// when its device leaves the list it carries on wherever the server moves it; a stream on a
// numbered device is lost with its device.
#pragma once

#include "WaveStream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>

namespace platform {

// The Qt format of a format the call rules accepted.
QAudioFormat qtAudioFormat(const WAVEFORMATEX& format);

class QtWaveDevice : public QObject, public WaveStream {
public:
    QtWaveDevice(bool output, bool mapper, const QAudioDevice& device, const WAVEFORMATEX& format,
                 UtilityWindow* window);
    ~QtWaveDevice() override;

    // The system's device list changed: a stream on a numbered device that left it has lost its
    // device (a sink started on a vanished device can wait for good), so it hands everything
    // back, says it closed and takes nothing more.
    void devicesChanged(const QList<QAudioDevice>& list);

protected:
    // Feeds or drains the Qt stream, while the device is still there; runs on the timer while
    // the stream is busy.
    void tick();
    virtual void step() = 0;

    // Puts a header on the queue, unless the device has failed (MMSYSERR_NODRIVER).
    MMRESULT enqueue(WAVEHDR& header);
    // The Qt stream's buffer: a short stretch of sound in whole frames.
    qsizetype bufferBytes() const;
    bool devicePresent() const;
    // The device to start a Qt stream on: the server's default now for WAVE_MAPPER.
    QAudioDevice currentDevice() const;
    // The device failed or went away: hand everything back so that nothing waits for it, and
    // report the loss. The Qt stream is never touched again.
    void fail();

    const DWORD bytesPerSecond_;
    const qint64 blockAlign_;
    QTimer timer_;
    std::deque<WAVEHDR*> queue_;
    bool dead_ = false;

private:
    bool listed(const QList<QAudioDevice>& list) const;
    // Checks that the device is still listed (the change signal is not always prompt, the list
    // is): now and then on the default device, at every tick on a numbered one. True while it is.
    bool stillThere();

    const bool mapper_;
    QAudioDevice device_;
    QByteArray deviceId_;
    QElapsedTimer sincePresenceCheck_;
};

} // namespace platform
