#include "VariantChoice.h"

#include <algorithm>

DecodingTraits MeasureDecoding(const uint8_t* data, size_t size, AdpcmVariant variant)
{
    constexpr size_t Block = 1024;
    int16_t samples[2 * Block];
    // The 16-bit samples are (predictor - 2048) * 16: 0 and 4095 come out as these.
    constexpr int16_t Lowest = (0 - 2048) * 16;
    constexpr int16_t Highest = (4095 - 2048) * 16;
    AdpcmState state;
    DecodingTraits traits;
    for (size_t at = 0; at < size; at += Block) {
        const size_t n = std::min(Block, size - at);
        DecodeBlock16(data + at, samples, state, static_cast<int32_t>(n), variant);
        int64_t offset = 0;
        for (size_t k = 0; k < 2 * n; ++k) {
            traits.clampEvents += samples[k] == Lowest || samples[k] == Highest;
            offset += samples[k] / 16;
        }
        traits.wander += offset < 0 ? -offset : offset;
    }
    return traits;
}

AdpcmVariant ChooseVariant(const uint8_t* data, size_t size)
{
    const size_t n = std::min(size, VariantChoiceBytes);
    const DecodingTraits dialogic = MeasureDecoding(data, n, AdpcmVariant::Dialogic);
    const DecodingTraits rounded = MeasureDecoding(data, n, AdpcmVariant::Rounded);
    if (rounded.clampEvents != dialogic.clampEvents)
        return rounded.clampEvents < dialogic.clampEvents ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
    return rounded.wander < dialogic.wander ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
}
