#include "GsmSignature.h"

namespace grisp {

namespace {

// Four frames marked by chance: one in 65536 for random bytes.
constexpr size_t MinimumFrames = 4;

bool marked(uint8_t byte)
{
    return (byte >> 4) == 0xD;
}

} // namespace

bool looksLikeGsm(const uint8_t* bytes, size_t size)
{
    const size_t frames = size / GsmFrameBytes;
    if (frames < MinimumFrames) return false;
    size_t atStarts = 0, elsewhere = 0;
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = bytes + f * GsmFrameBytes;
        atStarts += marked(frame[0]);
        for (size_t k = 1; k < GsmFrameBytes; ++k) elsewhere += marked(frame[k]);
    }
    // Every frame marked but for one in 32 (a damaged frame), and under half the other bytes.
    return atStarts * 32 >= frames * 31 && elsewhere * 2 < frames * (GsmFrameBytes - 1);
}

} // namespace grisp
