#include "WaveAudio.h"

#include "WaveAudioQt.h"
#include "WaveCallRules.h"
#include "WaveStream.h"

namespace platform {

namespace {

WaveBackend* installed = nullptr;

WaveBackend& qtBackend()
{
    // Created on first use: a program that never opens a device never talks to a sound server.
    // Never destroyed: its Qt objects must not outlive the application object at exit.
    static auto* backend = new QtWaveBackend;
    return *backend;
}

} // namespace

namespace WaveAudio {

WaveBackend& backend()
{
    return installed ? *installed : qtBackend();
}

WaveBackend* setBackend(WaveBackend* backend)
{
    WaveBackend* previous = installed;
    installed = backend;
    return previous;
}

} // namespace WaveAudio

namespace {

// Runs one call: a scripting backend may answer it first, and sees it with its result after.
template <class Step>
MMRESULT run(WaveCall call, Step step)
{
    WaveBackend& backend = WaveAudio::backend();
    MMRESULT result = MMSYSERR_NOERROR;
    if (!backend.answer(call, result))
        result = step(backend, call);
    backend.called(call, result);
    return result;
}

MMRESULT open(const char* name, bool output, int32_t* handle, UINT device, const WAVEFORMATEX* format,
              DWORD_PTR callback, DWORD flags)
{
    const WaveCall asked{.name = name, .device = device, .format = format, .callback = callback, .flags = flags};
    return run(asked, [&](WaveBackend& backend, WaveCall& call) -> MMRESULT {
        if (MMRESULT result = WaveCallRules::openArguments(handle, format))
            return result;
        *handle = 0;
        // An unknown device is reported before a bad format.
        if (!backend.hasDevice(output, device))
            return MMSYSERR_BADDEVICEID;
        if (MMRESULT result = WaveCallRules::format(*format))
            return result;
        int32_t opened = 0;
        if (MMRESULT result = backend.open(output, device, *format, WaveCallRules::callbackWindow(callback, flags), opened))
            return result;
        backend.streams().find(opened, output)->post(output ? MM_WOM_OPEN : MM_WIM_OPEN);
        *handle = call.handle = opened;
        return MMSYSERR_NOERROR;
    });
}

// A call on an open stream: the handle is checked first, then the call's own rule.
template <class Step>
MMRESULT onStream(WaveCall call, bool output, Step step)
{
    return run(call, [&](WaveBackend& backend, WaveCall&) -> MMRESULT {
        WaveStream* stream = backend.streams().find(call.handle, output);
        return stream ? step(backend, *stream) : MMSYSERR_INVALHANDLE;
    });
}

using HeaderRule = MMRESULT (*)(const WAVEHDR*, UINT);
using HeaderStep = MMRESULT (*)(WaveStream&, WAVEHDR&);

MMRESULT onHeader(const char* name, bool output, int32_t handle, WAVEHDR* header, UINT size, HeaderRule rule,
                  HeaderStep step)
{
    return onStream({.name = name, .handle = handle, .header = header}, output,
                    [&](WaveBackend&, WaveStream& stream) -> MMRESULT {
                        if (MMRESULT result = rule(header, size))
                            return result;
                        return step(stream, *header);
                    });
}

MMRESULT prepare(WaveStream&, WAVEHDR& header)
{
    header.dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT unprepare(WaveStream&, WAVEHDR& header)
{
    header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT queue(WaveStream& stream, WAVEHDR& header)
{
    return stream.queue(header);
}

MMRESULT reset(const char* name, bool output, int32_t handle)
{
    return onStream({.name = name, .handle = handle}, output, [](WaveBackend&, WaveStream& stream) {
        stream.reset();
        return MMSYSERR_NOERROR;
    });
}

// A stream that still holds blocks stays open: they must come back first.
MMRESULT close(const char* name, bool output, int32_t handle)
{
    return onStream({.name = name, .handle = handle}, output, [](WaveBackend& backend, WaveStream& stream) {
        if (stream.holds())
            return WAVERR_STILLPLAYING;
        WaveStream::closeAndDestroy(backend.streams().take(stream.handle()));
        return MMSYSERR_NOERROR;
    });
}

} // namespace

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                     DWORD fdwOpen)
{
    return open("waveOutOpen", true, phwo, uDeviceID, pwfx, dwCallback, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveOutPrepareHeader", true, hwo, pwh, cbwh, WaveCallRules::prepare, prepare);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveOutWrite", true, hwo, pwh, cbwh, WaveCallRules::queue, queue);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveOutUnprepareHeader", true, hwo, pwh, cbwh, WaveCallRules::unprepare, unprepare);
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    return reset("waveOutReset", true, hwo);
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    return close("waveOutClose", true, hwo);
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                    DWORD fdwOpen)
{
    return open("waveInOpen", false, phwi, uDeviceID, pwfx, dwCallback, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveInPrepareHeader", false, hwi, pwh, cbwh, WaveCallRules::prepare, prepare);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveInUnprepareHeader", false, hwi, pwh, cbwh, WaveCallRules::unprepare, unprepare);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveInAddBuffer", false, hwi, pwh, cbwh, WaveCallRules::queue, queue);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    return onStream({.name = "waveInStart", .handle = hwi}, false,
                    [](WaveBackend&, WaveStream& stream) { return stream.start(); });
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    return onStream({.name = "waveInStop", .handle = hwi}, false, [](WaveBackend&, WaveStream& stream) {
        stream.stop();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return reset("waveInReset", false, hwi);
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    return close("waveInClose", false, hwi);
}

UINT waveOutGetNumDevs()
{
    return WaveAudio::backend().deviceCount(true);
}

UINT waveInGetNumDevs()
{
    return WaveAudio::backend().deviceCount(false);
}

QString waveOutGetDeviceName(UINT uDeviceID)
{
    return WaveAudio::backend().deviceName(true, uDeviceID);
}

QString waveInGetDeviceName(UINT uDeviceID)
{
    return WaveAudio::backend().deviceName(false, uDeviceID);
}

} // namespace platform
