// GSM 06.10 full-rate speech through libgsm, the library sox uses: 160 samples a 20 ms frame at
// 8000 per second, coded in 33 bytes whose first nibble is the signature 0xD. The coder keeps a
// state from frame to frame, so one stream takes one GsmDecoder or GsmEncoder, fed in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// libgsm's own type, declared in its header at global scope.
struct gsm_state;

namespace grisp {

constexpr size_t GsmFrameBytes = 33;
constexpr size_t GsmFrameSamples = 160;

// The state of libgsm's coder, made with it and destroyed with it.
class GsmHandle {
public:
    GsmHandle();
    gsm_state* get() const { return state_.get(); }

private:
    struct Destroy {
        void operator()(gsm_state* state) const;
    };
    std::unique_ptr<gsm_state, Destroy> state_;
};

class GsmDecoder {
public:
    // Decodes up to frames whole frames from source into 160 samples each and returns how many it
    // decoded: it stops before the first frame without the signature, which is not GSM 06.10.
    size_t decode(const uint8_t* source, int16_t* destination, size_t frames);

private:
    GsmHandle handle_;
};

class GsmEncoder {
public:
    // Codes frames whole frames of 160 samples into 33 bytes each.
    void encode(const int16_t* source, uint8_t* destination, size_t frames);
    // Codes the last count (< 160) samples of a stream as one frame padded with silence, as sox
    // ends a GSM file.
    void encodeLast(const int16_t* source, size_t count, uint8_t* destination);

private:
    GsmHandle handle_;
};

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::GsmFrameBytes;
using grisp::GsmFrameSamples;
using grisp::GsmHandle;
using grisp::GsmDecoder;
using grisp::GsmEncoder;
#endif
