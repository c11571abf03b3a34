#include "VariantChoice.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

void MeasureWindows(const uint8_t* data, size_t size, size_t lead, AdpcmVariant variant, WindowLevels* out)
{
    // The 16-bit samples are (predictor - 2048) * 16: 0 and 4095 come out as these.
    constexpr int16_t Lowest = (0 - 2048) * 16;
    constexpr int16_t Highest = (4095 - 2048) * 16;
    int16_t samples[2 * MeasureWindow];
    AdpcmState state;
    lead = std::min(lead, size);
    for (size_t at = 0; at < lead; at += MeasureWindow) {
        const size_t n = std::min(MeasureWindow, lead - at);
        DecodeBlock16(data + at, samples, state, static_cast<int32_t>(n), variant);
    }
    for (size_t at = lead; at + MeasureWindow <= size; at += MeasureWindow) {
        DecodeBlock16(data + at, samples, state, static_cast<int32_t>(MeasureWindow), variant);
        WindowLevels levels;
        for (const int16_t sample : samples) {
            levels.clamps += sample == Lowest || sample == Highest;
            levels.sum += sample / 16;
        }
        *out++ = levels;
    }
}

int64_t LevelWander(const CodeStretch* stretches, size_t count, AdpcmVariant variant)
{
    int64_t wander = 0;
    std::vector<WindowLevels> levels;
    for (size_t s = 0; s < count; ++s) {
        const CodeStretch& stretch = stretches[s];
        if (stretch.size < stretch.lead + MeasureWindow) continue;
        levels.resize((stretch.size - stretch.lead) / MeasureWindow);
        MeasureWindows(stretch.data, stretch.size, stretch.lead, variant, levels.data());
        for (size_t k = 1; k < levels.size(); ++k) wander += std::abs(int64_t{levels[k].sum} - levels[k - 1].sum);
    }
    return wander;
}

AdpcmVariant ChooseVariant(const CodeStretch* stretches, size_t count)
{
    const int64_t dialogic = LevelWander(stretches, count, AdpcmVariant::Dialogic);
    const int64_t rounded = LevelWander(stretches, count, AdpcmVariant::Rounded);
    return rounded < dialogic ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
}

AdpcmVariant ChooseVariant(const uint8_t* data, size_t size)
{
    const CodeStretch whole{data, size, 0};
    return ChooseVariant(&whole, 1);
}
