// The rules of the waveform audio calls that hold whatever stands behind them: the dispatch layer
// checks them before a backend sees a call, so every backend refuses the same arguments with the
// same codes. Only what needs a backend's own state (its handles, its devices, what a device
// takes) is left to the backend.
#pragma once

#include "WaveAudio.h"

namespace platform {

class WaveCallRules {
public:
    WaveCallRules() = delete;

    // waveOutOpen/waveInOpen: the handle out-pointer and the format are required
    // (MMSYSERR_INVALPARAM).
    static MMRESULT openArguments(const int32_t* handle, const WAVEFORMATEX* format);
    // Linear PCM of 8, 16 or 32 bits, at least one channel, a rate, and block alignment and
    // bytes per second that follow from them (WAVERR_BADFORMAT).
    static MMRESULT format(const WAVEFORMATEX& format);
    // The window the notifications go to: the callback, when the flags say it is a window.
    static UtilityWindow* callbackWindow(DWORD_PTR callback, DWORD flags);

    // Prepare: a header of the expected size (MMSYSERR_INVALPARAM).
    static MMRESULT prepare(const WAVEHDR* header, UINT size);
    // Unprepare: as prepare, and not in queue (WAVERR_STILLPLAYING).
    static MMRESULT unprepare(const WAVEHDR* header, UINT size);
    // Write/add: as prepare, prepared (WAVERR_UNPREPARED), not in queue (WAVERR_STILLPLAYING),
    // and data behind a non-empty buffer (MMSYSERR_INVALPARAM).
    static MMRESULT queue(const WAVEHDR* header, UINT size);
};

} // namespace platform
