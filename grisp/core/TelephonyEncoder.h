// Codes 16-bit samples as mu-law, A-law, 16-bit linear or GSM 06.10, from blocks of any length:
// GSM's samples are gathered into whole frames, and the last, partial one is padded with silence
// at the end, as sox ends a GSM file.
#pragma once

#include "Gsm.h"
#include "VoxKind.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace grisp {

class TelephonyEncoder {
public:
    // kind: Ulaw, Alaw, Sln or Gsm.
    explicit TelephonyEncoder(VoxKind kind);

    // Codes count samples; returns the bytes written to destination, which has room for
    // mostBytes(count).
    size_t encode(const int16_t* source, size_t count, uint8_t* destination);
    // Codes what is still held (a GSM frame's first samples); returns the bytes written, at most
    // GsmFrameBytes.
    size_t finish(uint8_t* destination);
    static size_t mostBytes(size_t count) { return 2 * count + GsmFrameBytes; }

private:
    VoxKind kind_;
    int16_t held_[GsmFrameSamples];
    size_t heldCount_ = 0;
    std::optional<GsmEncoder> gsm_;
};

} // namespace grisp
