// Output on a playback stream of the sound server.
//
// The server's thread writes queued blocks into the stream as the server asks for sound, and
// hands each block back (MM_WOM_DONE) once the stream's clock says its last byte has been heard.
// After the last block it keeps the stream going with silence until then, so the clock runs on
// past the end; a block queued after that silence is written over what of it is not yet heard. A
// run of sound gets a stream of its own: the stream is made at the first block and let go once
// everything has been heard, or at a reset, which drops what the server holds.
// A zero-length block is done in its turn; a trailing partial frame is skipped.
#pragma once

#include "PulseWaveStream.h"

#include <cstdint>
#include <vector>

namespace platform {

class PulseWaveOutput : public PulseWaveStream {
public:
    using PulseWaveStream::PulseWaveStream;

    MMRESULT queue(WAVEHDR& header) override;
    void reset() override;
    bool holds() const override;

private:
    void service() override;
    void feed();
    // Writes block bytes into the stream, widened when the stream is (false if it failed).
    bool write(const char* data, size_t size);
    // Writes stream bytes where the stream's writing stands (false if it failed).
    bool put(const void* data, size_t size);
    // Stream bytes heard so far, by the server's timing (0 before its first report).
    uint64_t heardBytes() const;
    uint64_t rewritableSilence() const;
    void handBackHeard();

    struct Fed {
        WAVEHDR* header;
        uint64_t end;  // stream position (bytes) just after its last byte
    };
    std::deque<WAVEHDR*> queue_;  // not yet wholly written
    size_t offset_ = 0;           // bytes of the front block written (the block's own bytes)
    std::deque<Fed> fed_;         // written, not yet heard
    std::vector<int16_t> wide_;   // a widened chunk on its way into the stream
    uint64_t written_ = 0;        // stream bytes written to the current stream, silence included
    uint64_t silence_ = 0;        // of them, the silence written after the last block
    bool rewound_ = false;        // written_ was moved back over silence: the next write goes there
};

} // namespace platform
