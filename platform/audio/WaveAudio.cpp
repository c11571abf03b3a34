#include "WaveAudio.h"

#include "WaveAudioQt.h"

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

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return WaveAudio::backend().outOpen(phwo, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WaveAudio::backend().outPrepareHeader(hwo, pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WaveAudio::backend().outWrite(hwo, pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WaveAudio::backend().outUnprepareHeader(hwo, pwh, cbwh);
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    return WaveAudio::backend().outReset(hwo);
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    return WaveAudio::backend().outClose(hwo);
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return WaveAudio::backend().inOpen(phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return WaveAudio::backend().inPrepareHeader(hwi, pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return WaveAudio::backend().inUnprepareHeader(hwi, pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return WaveAudio::backend().inAddBuffer(hwi, pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    return WaveAudio::backend().inStart(hwi);
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    return WaveAudio::backend().inStop(hwi);
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return WaveAudio::backend().inReset(hwi);
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    return WaveAudio::backend().inClose(hwi);
}

UINT waveOutGetNumDevs()
{
    return WaveAudio::backend().outDeviceCount();
}

UINT waveInGetNumDevs()
{
    return WaveAudio::backend().inDeviceCount();
}

QString waveOutGetDeviceName(UINT uDeviceID)
{
    return WaveAudio::backend().outDeviceName(uDeviceID);
}

QString waveInGetDeviceName(UINT uDeviceID)
{
    return WaveAudio::backend().inDeviceName(uDeviceID);
}

} // namespace platform
