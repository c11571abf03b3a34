// A waveform audio backend that tests drive step by step.
//
// It records every call, behaves like a device that never plays or records on its own, and lets
// the test say when the next output block is done or the next input buffer is filled. Opens and
// closes post their notifications at once, resets and stops hand buffers back as a device does,
// and the notifications travel through the utility window like the real ones: they reach the
// components when the test runs the event loop (QCoreApplication::processEvents).
//
//     platform::ScriptedWaveBackend wave;
//     platform::ScopedWaveBackend use(wave);
//     out.Open(); out.Write(block, 2048);
//     wave.completeOutput();              // posts MM_WOM_DONE for the oldest queued block
//     QCoreApplication::processEvents();  // OnDone fires
//
// The test-driving calls act on the most recently opened output or input stream that is still
// open. With setLogging(false) the call list stays empty, for long runs such as benchmarks.
#pragma once

#include "WaveAudio.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace platform {

class ScriptedWaveBackend : public WaveBackend {
public:
    struct Call {
        std::string name;           // "waveOutOpen", "waveInAddBuffer", ...
        int32_t handle = 0;         // the handle passed (for an open: the handle given out, 0 on failure)
        WAVEHDR* header = nullptr;  // the header passed, if any
        UINT device = 0;            // for an open: the device number asked for
        WAVEFORMATEX format{};      // for an open: the format asked for
        DWORD_PTR callback = 0;     // for an open
        DWORD flags = 0;            // for an open
        DWORD length = 0;           // for a header call: its dwBufferLength at the call
        MMRESULT result = 0;
    };

    ScriptedWaveBackend();
    ~ScriptedWaveBackend() override;

    // --- configuration
    // Device numbers at or above the count fail to open with MMSYSERR_BADDEVICEID (default 10 each).
    void setDeviceCount(UINT outputs, UINT inputs);
    // The next `times` calls of the named function return `result` and do nothing else.
    void failNext(const std::string& call, MMRESULT result = MMSYSERR_ERROR, int times = 1);
    void setLogging(bool on) { logging_ = on; }

    // --- what happened
    const std::vector<Call>& calls() const { return calls_; }
    std::vector<std::string> callNames() const;
    // The calls of one name, in order.
    std::vector<Call> callsNamed(const std::string& name) const;
    void clearCalls() { calls_.clear(); }

    // --- output (the most recently opened output stream)
    HWAVEOUT outputHandle() const { return currentOut_; }
    // Blocks written and not yet handed back, oldest first.
    std::vector<WAVEHDR*> queuedOutput() const;
    // Hands back the oldest `count` queued blocks, one MM_WOM_DONE each; returns how many.
    int completeOutput(int count = 1);
    int completeAllOutput();

    // --- input (the most recently opened input stream)
    HWAVEIN inputHandle() const { return currentIn_; }
    bool inputStarted() const;
    // Buffers added and not yet handed back, oldest first.
    std::vector<WAVEHDR*> queuedInput() const;
    // Fills the oldest queued buffer with these bytes (at most its length) and hands it back with
    // MM_WIM_DATA, whether or not input was started. False when no buffer is queued.
    bool fillInput(const void* bytes, DWORD size);
    bool fillInput(const std::vector<uint8_t>& bytes) { return fillInput(bytes.data(), DWORD(bytes.size())); }
    // Writes bytes into the oldest queued buffer without handing it back, as a device does while
    // it records; waveInStop hands it back with them. False when no buffer is queued.
    bool partialInput(const void* bytes, DWORD size);

    // --- raw notifications, for cases a device would not produce on its own
    void postOutput(uint32_t message, LPARAM lParam);
    void postInput(uint32_t message, LPARAM lParam);

    // WaveBackend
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
    UINT outDeviceCount() override { return outputs_; }
    UINT inDeviceCount() override { return inputs_; }
    QString outDeviceName(UINT device) override;
    QString inDeviceName(UINT device) override;

private:
    struct Stream {
        bool output = true;
        DWORD_PTR callback = 0;
        bool started = false;
        std::deque<WAVEHDR*> queue;
    };

    MMRESULT log(Call call, MMRESULT result);
    bool failing(const std::string& name, MMRESULT& result);
    Stream* stream(int32_t handle, bool output);
    MMRESULT open(bool output, int32_t* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                  DWORD_PTR instance, DWORD flags, const char* name);
    void post(const Stream& stream, int32_t handle, uint32_t message, LPARAM lParam);
    void handBack(Stream& stream, int32_t handle);

    std::vector<Call> calls_;
    std::map<std::string, std::pair<MMRESULT, int>> failures_;
    std::map<int32_t, Stream> streams_;
    UINT outputs_ = 10;
    UINT inputs_ = 10;
    int32_t nextHandle_ = 1;
    HWAVEOUT currentOut_ = 0;
    HWAVEIN currentIn_ = 0;
    bool logging_ = true;
};

} // namespace platform
