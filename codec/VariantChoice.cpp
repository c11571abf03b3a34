#include "VariantChoice.h"

#include <algorithm>

int64_t CountClampEvents(const uint8_t* data, size_t size, AdpcmVariant variant)
{
    constexpr size_t Block = 1024;
    int16_t samples[2 * Block];
    // The 16-bit samples keep the predictor's 12 bits: 0 and 4095 come out as these.
    constexpr int16_t Lowest = (0 - 2048) * 16;
    constexpr int16_t Highest = (4095 - 2048) * 16;
    AdpcmState state;
    int64_t events = 0;
    for (size_t at = 0; at < size; at += Block) {
        const size_t n = std::min(Block, size - at);
        DecodeBlock16(data + at, samples, state, static_cast<int32_t>(n), variant);
        events += std::count_if(samples, samples + 2 * n, [](int16_t s) { return s == Lowest || s == Highest; });
    }
    return events;
}

AdpcmVariant ChooseVariant(const uint8_t* data, size_t size)
{
    const size_t n = std::min(size, VariantChoiceBytes);
    const int64_t dialogic = CountClampEvents(data, n, AdpcmVariant::Dialogic);
    const int64_t rounded = CountClampEvents(data, n, AdpcmVariant::Rounded);
    return rounded < dialogic ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
}
