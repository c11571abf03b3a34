// The waveform audio services on the sound server, through libpulse (PulseConnection): output on
// playback streams (PulseWaveOutput), input on record streams (PulseWaveInput). The call rules
// are checked before a call gets here.
//
// WAVE_MAPPER is the server's default sink or source when a stream connects, device N the N-th
// entry of the server's list (monitor sources included). An unknown device fails the open, and
// so does every device while the server is away. A stream on the default device follows the
// server when it moves it; one on a numbered device is lost with its device.
//
// Losing the server: every open stream is failed once (it hands back all it holds and posts its
// close unasked), in the UI thread, and the connection is tried again in the background.
#pragma once

#include "WaveAudio.h"

#include <QObject>

#include <string>

namespace platform {

class PulseWaveBackend : public WaveBackend {
public:
    PulseWaveBackend();
    ~PulseWaveBackend() override;

    bool hasDevice(Direction direction, UINT device) override;
    MMRESULT open(Direction direction, UINT device, const WAVEFORMATEX& format, UtilityWindow* window,
                  int32_t& handle) override;
    UINT deviceCount(Direction direction) override;
    QString deviceName(Direction direction, UINT device) override;
    bool serverReachable() override;
    int defaultDevice(Direction direction) override;

    // A stream found lost in the server's thread: the UI thread fails it (any thread).
    static void reportLost(int32_t handle);

private:
    void failStreams(bool onlyGoneDevices);

    QObject relay_;  // lives in the UI thread; what the server's thread posts to
};

} // namespace platform
