/*
 * Regroups blocks of bytes into whole units, a sample or a GSM frame each. decode() first
 * completes the unit held from the last block, then hands the block's remaining whole units to
 * decodeWhole() straight from the source, and holds the tail. Once stoppedAt_ is set, later calls
 * write nothing.
 */
#include "TelephonyDecoder.h"

#include "ALaw.h"
#include "Linear16.h"
#include "MuLaw.h"

#include <algorithm>
#include <cstring>

namespace grisp {

TelephonyDecoder::TelephonyDecoder(VoxKind kind)
    : kind_(kind), unitBytes_(kind == VoxKind::Gsm ? GsmFrameBytes : kind == VoxKind::Sln ? 2 : 1)
{
    if (kind == VoxKind::Gsm) gsm_.emplace();
}

size_t TelephonyDecoder::decodeWhole(const uint8_t* source, size_t units, int16_t* destination)
{
    switch (kind_) {
    case VoxKind::Ulaw: DecodeMuLaw(source, destination, units); break;
    case VoxKind::Alaw: DecodeALaw(source, destination, units); break;
    case VoxKind::Sln: DecodeLinear16(source, destination, units); break;
    case VoxKind::Gsm: {
        const size_t frames = gsm_->decode(source, destination, units);
        // Taken before consumed_ moves on: if the first two frames of a call decode and the third
        // does not, this is the third frame's offset in the stream.
        if (frames < units) stoppedAt_ = consumed_ + frames * GsmFrameBytes;
        consumed_ += frames * GsmFrameBytes;
        return frames * GsmFrameSamples;
    }
    default: return 0;
    }
    consumed_ += units * unitBytes_;
    return units;
}

size_t TelephonyDecoder::decode(const uint8_t* source, size_t count, int16_t* destination)
{
    if (stoppedAt_) return 0;
    size_t written = 0;
    if (held_ > 0) {
        const size_t taken = std::min(count, unitBytes_ - held_);
        std::memcpy(heldBytes_ + held_, source, taken);
        held_ += taken;
        source += taken;
        count -= taken;
        if (held_ < unitBytes_) return 0;
        held_ = 0;
        written = decodeWhole(heldBytes_, 1, destination);
        if (stoppedAt_) return written;
    }
    const size_t units = count / unitBytes_;
    written += decodeWhole(source, units, destination + written);
    if (stoppedAt_) return written;
    // Always less than one unit, so the tail fits heldBytes_.
    held_ = count - units * unitBytes_;
    std::memcpy(heldBytes_, source + units * unitBytes_, held_);
    return written;
}

} // namespace grisp
