/*
 * Passes the wave calls on to whichever backend is current when each is made. A call on a device
 * becomes a WaveCall record and goes through run, which lets the backend answer it or else
 * performs the checks and the work, then reports the result to the backend. Calls on an open
 * device first look up its handle among that backend's streams, so a handle has meaning only while
 * the backend that gave it out is current. Questions about devices and the server skip run and ask
 * the backend directly.
 */
#include "WaveAudio.h"

#include "PulseConnection.h"
#include "PulseWaveBackend.h"
#include "PulseWaveStream.h"
#include "WaveCallRules.h"
#include "WaveStream.h"

namespace platform {

namespace {

// Not owned here; null stands for the sound server's backend.
WaveBackend* installed = nullptr;

WaveBackend& serverBackend()
{
    // Created on first use: a program that never opens a device never talks to a sound server.
    // Never destroyed: the server's thread may still run while the program exits.
    static auto* backend = new PulseWaveBackend;
    return *backend;
}

} // namespace

namespace WaveAudio {

WaveBackend& backend()
{
    // The server's backend is reached only when none is installed, so a run under a scripted one
    // does not create it.
    return installed ? *installed : serverBackend();
}

WaveBackend* setBackend(WaveBackend* backend)
{
    // The raw pointer is returned, null included, so putting it back later restores the default
    // without creating the server's backend now.
    WaveBackend* previous = installed;
    installed = backend;
    return previous;
}

void setIdentity(const QString& applicationName, const QString& iconName)
{
    PulseConnection::setIdentity(applicationName.toStdString(), iconName.toStdString());
}

void setMediaName(const QString& name)
{
    PulseWaveStream::setMediaName(name.toStdString());
}

} // namespace WaveAudio

namespace {

// Runs one call: a scripting backend may answer it first, and sees it with its result after.
template <class Step>
MMRESULT run(WaveCall call, Step step)
{
    // Fetched once, so that answer, the step and called all reach the same backend even if the
    // installed one changes meanwhile.
    WaveBackend& backend = WaveAudio::backend();
    MMRESULT result = MMSYSERR_NOERROR;
    // An answered call skips the step and with it every argument check; the result is then
    // whatever the backend wrote, or MMSYSERR_NOERROR if it wrote nothing.
    if (!backend.answer(call, result))
        result = step(backend, call);
    backend.called(call, result);
    return result;
}

MMRESULT open(const char* name, Direction direction, int32_t* handle, UINT device, const WAVEFORMATEX* format,
              DWORD_PTR callback, DWORD flags)
{
    // The handle is left at 0 here, so a failed open is reported to called with 0.
    const WaveCall asked{.name = name, .device = device, .format = format, .callback = callback, .flags = flags};
    return run(asked, [&](WaveBackend& backend, WaveCall& call) -> MMRESULT {
        if (MMRESULT result = WaveCallRules::openArguments(handle, format))
            return result;
        *handle = 0;
        // An unknown device is reported before a bad format.
        if (!backend.hasDevice(direction, device))
            return MMSYSERR_BADDEVICEID;
        if (MMRESULT result = WaveCallRules::format(*format))
            return result;
        // The new handle goes to a local first: if the backend fails, the caller's variable keeps
        // the 0 set above. On success it is also written into run's copy of the call, where called
        // sees it.
        int32_t opened = 0;
        if (MMRESULT result = backend.open(direction, device, *format, WaveCallRules::callbackWindow(callback, flags), opened))
            return result;
        // The result of find is used unchecked, so a backend must have added the stream to
        // streams(), under this handle and direction, before it returns success.
        backend.streams().find(opened, direction)->post(direction == Direction::Output ? MM_WOM_OPEN : MM_WIM_OPEN);
        *handle = call.handle = opened;
        return MMSYSERR_NOERROR;
    });
}

// A call on an open stream: the handle is checked first, then the call's own rule.
template <class Step>
MMRESULT onStream(WaveCall call, Direction direction, Step step)
{
    return run(call, [&](WaveBackend& backend, WaveCall&) -> MMRESULT {
        // The direction is part of the lookup: an input handle given to a waveOut call ends in
        // MMSYSERR_INVALHANDLE.
        WaveStream* stream = backend.streams().find(call.handle, direction);
        return stream ? step(backend, *stream) : MMSYSERR_INVALHANDLE;
    });
}

using HeaderRule = MMRESULT (*)(const WAVEHDR*, UINT);
using HeaderStep = MMRESULT (*)(WaveStream&, WAVEHDR&);

MMRESULT onHeader(const char* name, Direction direction, int32_t handle, WAVEHDR* header, UINT size, HeaderRule rule,
                  HeaderStep step)
{
    return onStream({.name = name, .handle = handle, .header = header}, direction,
                    [&](WaveBackend&, WaveStream& stream) -> MMRESULT {
                        // Runs before the header is dereferenced below, so the rule is what has to
                        // turn away a null one. A bad handle is reported ahead of a bad header.
                        if (MMRESULT result = rule(header, size))
                            return result;
                        return step(stream, *header);
                    });
}

MMRESULT prepare(WaveStream&, WAVEHDR& header)
{
    // Preparing only sets a flag and leaves the others alone: a header with flags 0x01 (done)
    // becomes 0x03. The stream is not involved beyond having been found.
    header.dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT unprepare(WaveStream&, WAVEHDR& header)
{
    // Clears that one bit: 0x03 goes back to 0x01, so the done mark survives.
    header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT queue(WaveStream& stream, WAVEHDR& header)
{
    return stream.queue(header);
}

MMRESULT reset(const char* name, Direction direction, int32_t handle)
{
    return onStream({.name = name, .handle = handle}, direction, [](WaveBackend&, WaveStream& stream) {
        stream.reset();
        return MMSYSERR_NOERROR;
    });
}

// A stream that still holds blocks stays open: they must come back first.
MMRESULT close(const char* name, Direction direction, int32_t handle)
{
    return onStream({.name = name, .handle = handle}, direction, [](WaveBackend& backend, WaveStream& stream) {
        // A refused close changes nothing, so the caller can reset the device and close again once
        // the blocks are back.
        if (stream.holds())
            return WAVERR_STILLPLAYING;
        // The stream is given up for destruction here, so the reference must not be used after
        // this line.
        WaveStream::closeAndDestroy(backend.streams().take(stream.handle()));
        return MMSYSERR_NOERROR;
    });
}

} // namespace

// The unnamed parameter, dwInstance, is accepted for the familiar signature and ignored;
// waveInOpen does the same.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                     DWORD fdwOpen)
{
    return open("waveOutOpen", Direction::Output, phwo, uDeviceID, pwfx, dwCallback, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveOutPrepareHeader", Direction::Output, hwo, pwh, cbwh, WaveCallRules::prepare, prepare);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    // The rule and the step share the name queue: the first checks the header, the second hands it
    // to the stream.
    return onHeader("waveOutWrite", Direction::Output, hwo, pwh, cbwh, WaveCallRules::queue, queue);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveOutUnprepareHeader", Direction::Output, hwo, pwh, cbwh, WaveCallRules::unprepare, unprepare);
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    return reset("waveOutReset", Direction::Output, hwo);
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    return close("waveOutClose", Direction::Output, hwo);
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                    DWORD fdwOpen)
{
    return open("waveInOpen", Direction::Input, phwi, uDeviceID, pwfx, dwCallback, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveInPrepareHeader", Direction::Input, hwi, pwh, cbwh, WaveCallRules::prepare, prepare);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveInUnprepareHeader", Direction::Input, hwi, pwh, cbwh, WaveCallRules::unprepare, unprepare);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return onHeader("waveInAddBuffer", Direction::Input, hwi, pwh, cbwh, WaveCallRules::queue, queue);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    // Starting can fail, so the stream's own result is returned; stop and reset return nothing and
    // always report success once the handle is found.
    return onStream({.name = "waveInStart", .handle = hwi}, Direction::Input,
                    [](WaveBackend&, WaveStream& stream) { return stream.start(); });
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    return onStream({.name = "waveInStop", .handle = hwi}, Direction::Input, [](WaveBackend&, WaveStream& stream) {
        stream.stop();
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return reset("waveInReset", Direction::Input, hwi);
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    return close("waveInClose", Direction::Input, hwi);
}

UINT waveOutGetNumDevs()
{
    // No WaveCall is made for this or the queries below, so a scripting backend sees them only
    // through the methods it overrides.
    return WaveAudio::backend().deviceCount(Direction::Output);
}

UINT waveInGetNumDevs()
{
    return WaveAudio::backend().deviceCount(Direction::Input);
}

QString waveOutGetDeviceName(UINT uDeviceID)
{
    return WaveAudio::backend().deviceName(Direction::Output, uDeviceID);
}

QString waveInGetDeviceName(UINT uDeviceID)
{
    return WaveAudio::backend().deviceName(Direction::Input, uDeviceID);
}

bool waveServerReachable()
{
    return WaveAudio::backend().serverReachable();
}

int waveGetDefaultDevice(Direction direction)
{
    return WaveAudio::backend().defaultDevice(direction);
}

} // namespace platform
