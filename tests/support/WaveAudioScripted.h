// A waveform audio backend that tests drive step by step.
//
// It records every call (those the call rules refuse too), behaves like a device that never plays
// or records on its own, and lets the test say when the next output block is done or the next
// input buffer is filled. The call rules hold for it as for the product. Opens and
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
    HWAVEOUT outputHandle() const;
    // Blocks written and not yet handed back, oldest first.
    std::vector<WAVEHDR*> queuedOutput() const;
    // Hands back the oldest `count` queued blocks, one MM_WOM_DONE each; returns how many.
    int completeOutput(int count = 1);
    int completeAllOutput();

    // --- input (the most recently opened input stream)
    HWAVEIN inputHandle() const;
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

    // --- the device going away (its server died): the stream hands back all it holds, posts its
    // close unasked and refuses new blocks, as the libpulse backend's streams do.
    void loseOutput();
    void loseInput();

    // --- raw notifications, for cases a device would not produce on its own
    void postOutput(uint32_t message, LPARAM lParam);
    void postInput(uint32_t message, LPARAM lParam);

    // WaveBackend
    bool hasDevice(Direction direction, UINT device) override;
    MMRESULT open(Direction direction, UINT device, const WAVEFORMATEX& format, UtilityWindow* window,
                  int32_t& handle) override;
    UINT deviceCount(Direction direction) override { return direction == Direction::Output ? outputs_ : inputs_; }
    QString deviceName(Direction direction, UINT device) override;
    bool answer(const WaveCall& call, MMRESULT& result) override;
    void called(const WaveCall& call, MMRESULT result) override;

private:
    class Stream;

    Stream* stream(int32_t handle, Direction direction) const;

    std::vector<Call> calls_;
    std::map<std::string, std::pair<MMRESULT, int>> failures_;
    UINT outputs_ = 10;
    UINT inputs_ = 10;
    HWAVEOUT currentOut_ = 0;
    HWAVEIN currentIn_ = 0;
    bool logging_ = true;
};

} // namespace platform
