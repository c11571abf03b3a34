/*
 * Codes blocks of samples, the sample-wise codings directly and GSM through a store for an
 * incomplete frame. encode() tops up that store, codes the block's other whole frames in place and
 * keeps the rest; finish() must follow the last block, or the kept samples are lost.
 */
#include "TelephonyEncoder.h"

#include "ALaw.h"
#include "Linear16.h"
#include "MuLaw.h"

#include <algorithm>
#include <cstring>

namespace grisp {

TelephonyEncoder::TelephonyEncoder(VoxKind kind) : kind_(kind)
{
    if (kind == VoxKind::Gsm) gsm_.emplace();
}

size_t TelephonyEncoder::encode(const int16_t* source, size_t count, uint8_t* destination)
{
    switch (kind_) {
    case VoxKind::Ulaw: EncodeMuLaw(source, destination, count); return count;
    case VoxKind::Alaw: EncodeALaw(source, destination, count); return count;
    case VoxKind::Sln: EncodeLinear16(source, destination, count); return 2 * count;
    case VoxKind::Gsm: break;
    default: return 0;
    }
    size_t written = 0;
    if (heldCount_ > 0) {
        const size_t taken = std::min(count, GsmFrameSamples - heldCount_);
        std::memcpy(held_ + heldCount_, source, taken * sizeof(int16_t));
        heldCount_ += taken;
        source += taken;
        count -= taken;
        // The block was used up without filling the frame, so its samples just wait in held_.
        if (heldCount_ < GsmFrameSamples) return 0;
        gsm_->encode(held_, destination, 1);
        heldCount_ = 0;
        written = GsmFrameBytes;
    }
    const size_t frames = count / GsmFrameSamples;
    gsm_->encode(source, destination + written, frames);
    written += frames * GsmFrameBytes;
    heldCount_ = count - frames * GsmFrameSamples;
    std::memcpy(held_, source + frames * GsmFrameSamples, heldCount_ * sizeof(int16_t));
    return written;
}

// Emptying the store makes a second call return 0, as does a stream that ended on a frame
// boundary.
size_t TelephonyEncoder::finish(uint8_t* destination)
{
    if (kind_ != VoxKind::Gsm || heldCount_ == 0) return 0;
    gsm_->encodeLast(held_, heldCount_, destination);
    heldCount_ = 0;
    return GsmFrameBytes;
}

} // namespace grisp
