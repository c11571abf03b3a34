// The waveform audio services on Qt Multimedia: output on QAudioSink (QtWaveOutput), input on
// QAudioSource (QtWaveInput). The call rules are checked before a call gets here.
//
// WAVE_MAPPER is the server's default device (asked at each open) and device N the N-th entry of
// the system's list;
// an unknown device or a format the device does not take fails the open. Everything runs in the
// UI thread: the streams are fed and drained from the event loop, and notifications are posted
// to the callback window in the order the device produces them.
//
// Output: every written block gets exactly one MM_WOM_DONE, in order, once its last byte has
// been played (timed by the sink's processed time, so Playing follows the sound; the sink keeps
// only a small buffer). A zero-length block is done in its turn. waveOutReset hands every queued
// block back at once. Input: added buffers fill in queue order and come back full; waveInStop
// hands back the partly filled one with what it holds, waveInReset all others empty. A device
// that fails or disappears hands back everything it holds the same way, posts its close unasked
// and refuses new blocks.
#pragma once

#include "WaveAudio.h"

#include <memory>

class QMediaDevices;

namespace platform {

class QtWaveBackend : public WaveBackend {
public:
    QtWaveBackend();
    ~QtWaveBackend() override;

    bool hasDevice(bool output, UINT device) override;
    MMRESULT open(bool output, UINT device, const WAVEFORMATEX& format, UtilityWindow* window,
                  int32_t& handle) override;
    UINT deviceCount(bool output) override;
    QString deviceName(bool output, UINT device) override;

private:
    // Starts following the system's device list, so that streams learn when theirs goes away.
    void watchDevices();

    std::unique_ptr<QMediaDevices> devices_;
};

} // namespace platform
