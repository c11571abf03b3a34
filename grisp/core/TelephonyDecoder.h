// Decodes a stream of mu-law, A-law, 16-bit linear or GSM 06.10 bytes into 16-bit samples, from
// blocks cut anywhere: a sample or GSM frame split between two blocks is finished with the next.
// One decoder per stream, fed in order (GSM's coder carries its state across frames).
#pragma once

#include "Gsm.h"
#include "VoxKind.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace grisp {

class TelephonyDecoder {
public:
    // kind: Ulaw, Alaw, Sln or Gsm.
    explicit TelephonyDecoder(VoxKind kind);

    // Decodes count bytes; returns the samples written to destination, which has room for
    // mostSamples(count). Once a GSM frame without the signature has come, nothing more is
    // decoded.
    size_t decode(const uint8_t* source, size_t count, int16_t* destination);
    // The most samples decode() writes for count bytes.
    static size_t mostSamples(size_t count) { return count + (count / GsmFrameBytes + 1) * GsmFrameSamples; }

    // Bytes of an unfinished sample or frame held at the end of what was fed: left out.
    size_t pendingBytes() const { return held_; }
    // Where the bytes stopped being GSM 06.10 (a frame without the signature), counted from the
    // stream's start; nothing while every frame has been one.
    std::optional<uint64_t> stoppedAt() const { return stoppedAt_; }

private:
    size_t decodeWhole(const uint8_t* source, size_t units, int16_t* destination);

    VoxKind kind_;
    size_t unitBytes_;   // bytes of one sample, or of one GSM frame
    uint8_t heldBytes_[GsmFrameBytes];
    size_t held_ = 0;
    uint64_t consumed_ = 0; // bytes of whole units decoded
    std::optional<uint64_t> stoppedAt_;
    std::optional<GsmDecoder> gsm_;
};

} // namespace grisp
