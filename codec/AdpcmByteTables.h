// The decoder's byte tables, which the stretch summaries follow too. Every table is built at
// compile time from the step and index tables and follows the code-at-a-time arithmetic exactly
// (see AdpcmReference.cpp for that plain form): for each step index and byte, the differences of
// both codes, the range the second clamp leaves, and the step index after both codes. Each
// reconstruction has its own differences; the step index moves alike under both.
//
// "Add d, then clamp to lo..hi" twice in a row is again one "add, then clamp", only to a
// narrower range: clamp(clamp(x + d1) + d2) = clamp(x + d1 + d2, max(d2, 0), M + min(d2, 0))
// for the range 0..M, whatever x is. That holds for the predictor (M = 4095) and for the step
// index (M = 48), so each costs one add and two clamps per byte.
#pragma once

#include "AdpcmArithmetic.h"

#include <cstdint>

// The vector decoder needs SSE2 (every x86-64 has it); elsewhere, or when built with
// ADPCM_PORTABLE_ONLY (as one of the tests does), the plain C++ loops below take its place.
#if defined(__SSE2__) && !defined(ADPCM_PORTABLE_ONLY)
#define ADPCM_SSE2 1
#include <emmintrin.h>
#endif

namespace grisp {
#pragma GCC visibility push(hidden)
namespace adpcm_detail {

// What a byte does to the predictor from a given step index. The fields are spaced for 32-bit
// vector loads: [sum, -], [highest, high] and [lowest, high]. Added, clamped from above and
// clamped from below lane by lane, the predictor lands in the first lane and the high code's
// difference in the second, whatever the second lane held.
struct alignas(16) BytePair {
    int16_t sum;     // both differences together
    int16_t unused;
    int16_t highest; // the range the predictor is clamped to after both codes
    int16_t high;    // difference of the byte's high-nibble code
    int16_t lowest;
    int16_t high2;   // high again
    int16_t pad[2];
};

// The step index as a row offset (256 * step index) after a byte, as one add and clamp that
// depend on the byte alone; first lane only, the second lane zero, so a vector of them stays a
// clean 32-bit row offset.
struct alignas(16) RowLane {
    uint16_t value[8];
};

// Indexed by step index * 256 + byte. The step index is carried as that row offset, so a byte
// costs one add to find its entry, and a stream near one step size touches only 4 KiB. Each
// reconstruction has its own pairs; the step index moves the same under both.
struct BytePairs {
    BytePair pairs[kSteps * 256];
};

struct DecodeTables {
    uint16_t nextRow[kSteps * 256]; // 256 * the step index after both codes
    RowLane rowAdd[256];
    RowLane rowLowest[256];
    RowLane rowHighest[256];
};

constexpr BytePairs makeBytePairs(AdpcmVariant variant)
{
    BytePairs t{};
    for (int index = 0; index < kSteps; ++index) {
        for (int byte = 0; byte < 256; ++byte) {
            const int high = byte >> 4;
            const int low = byte & 15;
            const int32_t middle = clampIndex(index + IndexTable[high & 7]);
            const int32_t d1 = signedDifference(high, StepTable[index], variant);
            const int32_t d2 = signedDifference(low, StepTable[middle], variant);
            BytePair& pair = t.pairs[index * 256 + byte];
            pair.sum = static_cast<int16_t>(d1 + d2);
            pair.highest = static_cast<int16_t>(d2 < 0 ? 4095 + d2 : 4095);
            pair.lowest = static_cast<int16_t>(d2 > 0 ? d2 : 0);
            pair.high = pair.high2 = static_cast<int16_t>(d1);
        }
    }
    return t;
}

inline constexpr BytePairs kDialogicPairs = makeBytePairs(AdpcmVariant::Dialogic);
inline constexpr BytePairs kRoundedPairs = makeBytePairs(AdpcmVariant::Rounded);

constexpr const BytePair* pairsFor(AdpcmVariant variant)
{
    return variant == AdpcmVariant::Rounded ? kRoundedPairs.pairs : kDialogicPairs.pairs;
}

constexpr DecodeTables makeDecodeTables()
{
    DecodeTables t{};
    for (int index = 0; index < kSteps; ++index) {
        for (int byte = 0; byte < 256; ++byte) {
            const int32_t middle = clampIndex(index + IndexTable[(byte >> 4) & 7]);
            t.nextRow[index * 256 + byte] = static_cast<uint16_t>(256 * clampIndex(middle + IndexTable[byte & 7]));
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        const int32_t a1 = IndexTable[(byte >> 4) & 7];
        const int32_t a2 = IndexTable[byte & 7];
        t.rowAdd[byte].value[0] = static_cast<uint16_t>(256 * (a1 + a2));
        t.rowLowest[byte].value[0] = static_cast<uint16_t>(256 * (a2 > 0 ? a2 : 0));
        t.rowHighest[byte].value[0] = static_cast<uint16_t>(256 * (a2 < 0 ? 48 + a2 : 48));
    }
    return t;
}

inline constexpr DecodeTables kDecode = makeDecodeTables();

} // namespace adpcm_detail
#pragma GCC visibility pop
} // namespace grisp
