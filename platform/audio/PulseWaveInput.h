// Input on a record stream of the sound server.
//
// waveInStart connects the stream; the server's thread copies what the server sends (in
// fragments of SoundTiming::CaptureFragmentMilliseconds) into the queued buffers in order and
// hands each one back full (MM_WIM_DATA). waveInStop takes what has arrived, lets the stream go
// and hands back the partly filled buffer with what it holds: nothing captured after the stop
// gets in and nothing is waited for. waveInReset does the same and hands back every other buffer.
// What arrives while no buffer is queued waits for the next buffer (up to
// SoundTiming::HeldCaptureMilliseconds here, the rest in the stream), so a program that hands its
// buffers back late, or a server that catches up at once after a stall, loses nothing. A source
// that sends nothing for SoundTiming::SilentSourceMilliseconds while the server answers is taken
// as lost; time the server spends stalled does not count.
#pragma once

#include "PulseWaveStream.h"

#include <chrono>

namespace platform {

class PulseWaveInput : public PulseWaveStream {
public:
    using PulseWaveStream::PulseWaveStream;

    MMRESULT queue(WAVEHDR& header) override;
    void reset() override;
    bool holds() const override;
    MMRESULT start() override;
    void stop() override;

private:
    void service() override;
    void take();
    // Moves held bytes into the queued buffers (lock held).
    void fill(const char* bytes, size_t size);
    void handBackOldest();
    size_t heldBound() const;

    std::deque<WAVEHDR*> queue_;
    std::deque<char> held_;  // arrived while no buffer was queued
    std::chrono::steady_clock::duration silent_{};  // the server answered and the source sent nothing
    std::chrono::steady_clock::time_point lastService_;
};

} // namespace platform
