// Input on a record stream of the sound server.
//
// waveInStart connects the stream; the server's thread copies what the server sends (in
// fragments of SoundTiming::CaptureFragmentMilliseconds) into the queued buffers in order and
// hands each one back full (MM_WIM_DATA). waveInStop takes what has arrived, lets the stream go
// and hands back the partly filled buffer with what it holds: nothing captured after the stop
// gets in and nothing is waited for. waveInReset does the same and hands back every other buffer.
// What arrives while no buffer is queued waits (up to SoundTiming::HeldCaptureMilliseconds)
// for the next buffer, so a program that hands its buffers back late loses nothing. A source
// that sends nothing for SoundTiming::SilentSourceMilliseconds is taken as lost.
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

    std::deque<WAVEHDR*> queue_;
    std::deque<char> held_;  // arrived while no buffer was queued
    std::chrono::steady_clock::time_point lastData_;
};

} // namespace platform
