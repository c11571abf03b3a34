// The waveform audio services on Qt Multimedia: output on QAudioSink, input on QAudioSource.
//
// WAVE_MAPPER is the system's default device and device N the N-th entry of the system's list;
// an unknown device or a format the device does not take fails the open. Everything runs in the
// UI thread: the streams are fed and drained from the event loop, and notifications are posted
// to the callback window in the order the device produces them.
//
// Output: every written block gets exactly one MM_WOM_DONE, in order, once its last byte has
// been played (timed by the sink's processed time, so Playing follows the sound; the sink keeps
// only a small buffer). A zero-length block is done in its turn. waveOutReset hands every queued
// block back at once. Input: added buffers fill in queue order and come back full; waveInStop
// hands back the partly filled one with what it holds, waveInReset all others empty. A device
// that fails or disappears hands back everything it holds the same way and refuses new blocks.
#pragma once

#include "WaveAudio.h"

#include <map>
#include <memory>

class QMediaDevices;

namespace platform {

class QtWaveStream;

class QtWaveBackend : public WaveBackend {
public:
    QtWaveBackend();
    ~QtWaveBackend() override;

    MMRESULT outOpen(HWAVEOUT* phwo, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) override;
    MMRESULT outPrepareHeader(HWAVEOUT hwo, WAVEHDR* header, UINT size) override;
    MMRESULT outWrite(HWAVEOUT hwo, WAVEHDR* header, UINT size) override;
    MMRESULT outUnprepareHeader(HWAVEOUT hwo, WAVEHDR* header, UINT size) override;
    MMRESULT outReset(HWAVEOUT hwo) override;
    MMRESULT outClose(HWAVEOUT hwo) override;
    MMRESULT inOpen(HWAVEIN* phwi, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) override;
    MMRESULT inPrepareHeader(HWAVEIN hwi, WAVEHDR* header, UINT size) override;
    MMRESULT inUnprepareHeader(HWAVEIN hwi, WAVEHDR* header, UINT size) override;
    MMRESULT inAddBuffer(HWAVEIN hwi, WAVEHDR* header, UINT size) override;
    MMRESULT inStart(HWAVEIN hwi) override;
    MMRESULT inStop(HWAVEIN hwi) override;
    MMRESULT inReset(HWAVEIN hwi) override;
    MMRESULT inClose(HWAVEIN hwi) override;
    UINT outDeviceCount() override;
    UINT inDeviceCount() override;
    QString outDeviceName(UINT device) override;
    QString inDeviceName(UINT device) override;

private:
    MMRESULT open(bool output, int32_t* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                  DWORD flags);
    QtWaveStream* stream(int32_t handle, bool output) const;
    void watchDevices();

    std::unique_ptr<QMediaDevices> devices_;  // reports devices coming and going
    std::map<int32_t, std::unique_ptr<QtWaveStream>> streams_;
    int32_t nextHandle_ = 1;
};

} // namespace platform
