// The waveform audio services the wave components are written against.
//
// The calls, records, flags and notifications keep their familiar names. Each call is checked
// against the rules of its arguments (WaveCallRules) and then goes to the installed backend: the
// sound server's, through libpulse (created on the first call that needs a device, never at
// start-up, so a program that only converts files touches no audio code) or, in tests, a
// scripted one installed with ScopedWaveBackend.
//
// Every device opened with CALLBACK_WINDOW reports to the platform::UtilityWindow whose address
// is passed as the callback: MM_WOM_OPEN/MM_WOM_DONE/MM_WOM_CLOSE for output and
// MM_WIM_OPEN/MM_WIM_DATA/MM_WIM_CLOSE for input, with the device handle as wParam and, for DONE
// and DATA, the header's address as lParam. The messages are posted in the order the device
// produces them and reach the window in the UI thread. A device that goes away (its server dies,
// its stream fails, a numbered device leaves the list) hands back every block it holds and then
// posts MM_WOM_CLOSE/MM_WIM_CLOSE unasked; the component still calls waveOutClose/waveInClose,
// which then posts nothing more.
#pragma once

#include "UtilityWindow.h"
#include "WaveStreams.h"

#include <QString>

#include <cstdint>

namespace platform {

using UINT = uint32_t;
using DWORD = uint32_t;
using DWORD_PTR = uintptr_t;
using MMRESULT = uint32_t;

// Device handles are small positive numbers, unique for each open; 0 is no device.
using HWAVEOUT = int32_t;
using HWAVEIN = int32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Which way a device moves sound: to a sink (waveOut...) or from a source (waveIn...).
enum class Direction { Output, Input };

constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Notifications.
constexpr uint32_t MM_WOM_OPEN = 0x3BB;
constexpr uint32_t MM_WOM_CLOSE = 0x3BC;
constexpr uint32_t MM_WOM_DONE = 0x3BD;
constexpr uint32_t MM_WIM_OPEN = 0x3BE;
constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
constexpr uint32_t MM_WIM_DATA = 0x3C0;

// Header flags.
constexpr DWORD WHDR_DONE = 0x01;      // the device has handed the buffer back
constexpr DWORD WHDR_PREPARED = 0x02;  // prepared for the device
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;   // queued on the device

struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

struct WAVEHDR {
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    DWORD dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
};

// The header size the calls expect as their cbwh argument.
constexpr UINT WAVEHDR_SIZE = sizeof(WAVEHDR);

// Output. A written block stays the device's until its MM_WOM_DONE; waveOutReset hands every
// queued block back (one MM_WOM_DONE each, in order).
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutClose(HWAVEOUT hwo);

// Input. Added buffers fill in queue order and come back with MM_WIM_DATA; waveInStop hands back
// the partly filled one, waveInReset all the others (empty).
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInClose(HWAVEIN hwi);

// The device lists: device N of the calls above is entry N. Names are for showing to the user.
UINT waveOutGetNumDevs();
UINT waveInGetNumDevs();
QString waveOutGetDeviceName(UINT uDeviceID);  // empty for an unknown number
QString waveInGetDeviceName(UINT uDeviceID);
// Whether a sound server answers (false: no device can open now).
bool waveServerReachable();
// The number of the device that WAVE_MAPPER opens now, or -1 when there is none.
int waveGetDefaultDevice(Direction direction);

// One call as the dispatch layer sees it, for a backend that watches or scripts the calls.
struct WaveCall {
    const char* name = "";                // "waveOutOpen", "waveInAddBuffer", ...
    int32_t handle = 0;                   // the handle passed; for an open, the one given out (0 on failure)
    WAVEHDR* header = nullptr;            // for a header call
    UINT device = 0;                      // for an open
    const WAVEFORMATEX* format = nullptr; // for an open
    DWORD_PTR callback = 0;               // for an open
    DWORD flags = 0;                      // for an open
};

// What stands behind the calls above. The dispatch layer checks the rules of the arguments,
// finds the open stream of a handle among the backend's streams, prepares and unprepares headers
// and closes streams; a backend finds devices and opens streams on them.
class WaveBackend {
public:
    virtual ~WaveBackend() = default;

    // Whether the device number names a device that can be opened now (WAVE_MAPPER included).
    virtual bool hasDevice(Direction direction, UINT device) = 0;
    // Opens a stream on a device with a format that WaveCallRules accepted and adds it to
    // streams(); returns MMSYSERR_NOERROR and the new handle, or why not.
    virtual MMRESULT open(Direction direction, UINT device, const WAVEFORMATEX& format, UtilityWindow* window,
                          int32_t& handle) = 0;
    virtual UINT deviceCount(Direction direction) = 0;
    virtual QString deviceName(Direction direction, UINT device) = 0;  // empty for an unknown number
    virtual bool serverReachable() { return true; }
    virtual int defaultDevice(Direction) { return -1; }

    // A scripting backend may answer a call itself (true, with its result) before anything is
    // checked, and sees every call with its result afterwards.
    virtual bool answer(const WaveCall&, MMRESULT&) { return false; }
    virtual void called(const WaveCall&, MMRESULT) {}

    // The open streams, by handle.
    WaveStreams& streams() { return streams_; }
    const WaveStreams& streams() const { return streams_; }

private:
    WaveStreams streams_;
};

namespace WaveAudio {

// The backend the calls go to; the sound server's unless another one is installed (created on
// first use).
WaveBackend& backend();
// Installs a backend that the caller keeps alive (nullptr goes back to the sound server's);
// returns the one installed before (nullptr for the sound server's).
WaveBackend* setBackend(WaveBackend* backend);

// How the program's streams are shown in the desktop's volume control: the program's name and
// icon (set once, before any sound: "grisp" unless set) and the media name of the streams made
// from now on (the file's name).
void setIdentity(const QString& applicationName, const QString& iconName);
void setMediaName(const QString& name);

} // namespace WaveAudio

// Installs a backend for the lifetime of the guard and puts the previous one back.
class ScopedWaveBackend {
public:
    explicit ScopedWaveBackend(WaveBackend& backend) : previous_(WaveAudio::setBackend(&backend)) {}
    ~ScopedWaveBackend() { WaveAudio::setBackend(previous_); }
    ScopedWaveBackend(const ScopedWaveBackend&) = delete;
    ScopedWaveBackend& operator=(const ScopedWaveBackend&) = delete;

private:
    WaveBackend* previous_;
};

} // namespace platform
