// The arithmetic of one code that the table-driven decoder, encoder and stretch summaries all
// build their tables from: the step index's clamp, a code's difference under either
// reconstruction, and the predictor's clamp. Private to the codec.
#pragma once

#include "Adpcm.h"

#include <algorithm>
#include <cstdint>

namespace grisp {
// Hidden, so the codec's own tables are reached directly from a shared library too.
#pragma GCC visibility push(hidden)
namespace adpcm_detail {

inline constexpr int kSteps = 49;

constexpr int32_t clampIndex(int32_t index)
{
    return index < 0 ? 0 : (index > 48 ? 48 : index);
}

// The unsigned difference that a code's three magnitude bits stand for at step size s: Dialogic's
// sum of truncated terms, or the rounded (2m + 1) * s / 8.
constexpr int32_t magnitude(int code, int32_t s, AdpcmVariant variant = AdpcmVariant::Dialogic)
{
    if (variant == AdpcmVariant::Rounded) return (2 * (code & 7) + 1) * s / 8;
    int32_t d = s / 8;
    if (code & 1) d += s / 4;
    if (code & 2) d += s / 2;
    if (code & 4) d += s;
    return d;
}

constexpr int32_t signedDifference(int code, int32_t s, AdpcmVariant variant = AdpcmVariant::Dialogic)
{
    int32_t d = magnitude(code, s, variant);
    return (code & 8) ? -d : d;
}

inline int32_t clampPredictor(int32_t predictor, int32_t lowest = 0, int32_t highest = 4095)
{
    return std::max(std::min(predictor, highest), lowest);
}

} // namespace adpcm_detail
#pragma GCC visibility pop
} // namespace grisp
