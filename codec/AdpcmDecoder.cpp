// The table-driven decoder: one lookup per byte in the byte tables (AdpcmByteTables.h), bound by
// its loop-carried chains (predictor and step index), which the tables are laid out to keep short.
//
// The step index does not depend on the predictor, so the two chains run side by side. With
// SSE2 both live in vector registers, where an add, a minimum and a maximum take one cycle each;
// the step index leaves them only to address the next lookup, off both chains. A first pass
// runs the chains and records the predictor after each byte and the first code's difference; a
// second pass turns those into samples eight bytes at a time. The first pass is bound by its
// instruction count more than by the chains (taking two bytes per step, with their terms composed
// beside the chains, was slower), so it is kept to the fewest operations.
#include "Adpcm.h"
#include "AdpcmByteTables.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace grisp {

using namespace adpcm_detail;

namespace {

// A caller's predictor may lie anywhere (a state kept by an older encoder ran outside 0..4095). Beyond
// these bounds the first clamp gives 0 or 4095 whatever the value, so it is narrowed to them,
// which keeps every sum inside 16 bits.
constexpr int32_t kFarBelow = -4096;
constexpr int32_t kFarAbove = 8191;

#if defined(ADPCM_SSE2)

uint32_t load32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__m128i lane(const void* p)
{
    return _mm_cvtsi32_si128(static_cast<int>(load32(p)));
}

// Bytes per pass: the predictors of a pass stay on the stack.
constexpr int kPass = 512;

const __m128i* vectorAt(const RowLane& lane)
{
    return reinterpret_cast<const __m128i*>(&lane);
}

// How the predictors become samples: the program's 8-bit unsigned form (predictor / 16), or the
// full 12 bits as 16-bit signed ((predictor - 2048) * 16).
struct EightBit {
    using Sample = uint8_t;
    // first and second hold the 12-bit values of samples 2k and 2k + 1 of eight bytes.
    static void store(Sample* destination, __m128i first, __m128i second)
    {
        const __m128i out = _mm_or_si128(_mm_srli_epi16(first, 4), _mm_slli_epi16(_mm_srli_epi16(second, 4), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), out);
    }
    static Sample of(int32_t value) { return static_cast<Sample>(value >> 4); }
};

struct SixteenBit {
    using Sample = int16_t;
    // value * 16 - 32768 in 16 bits is value * 16 with the top bit flipped.
    static void store(Sample* destination, __m128i first, __m128i second)
    {
        const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        const __m128i low = _mm_xor_si128(_mm_slli_epi16(_mm_unpacklo_epi16(first, second), 4), sign);
        const __m128i high = _mm_xor_si128(_mm_slli_epi16(_mm_unpackhi_epi16(first, second), 4), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8), high);
    }
    static Sample of(int32_t value) { return static_cast<Sample>((value - 2048) * 16); }
};

template <typename Output>
void decodePass(const BytePair* pairs, const uint8_t* source, typename Output::Sample* destination,
                uint32_t& rowOffset, int32_t& predictor, int count)
{
    // after[k + 1] holds the predictor after byte k and the difference of its high code;
    // after[0] the predictor before the pass.
    alignas(16) uint32_t after[kPass + 4];
    after[0] = static_cast<uint16_t>(predictor);

    uint32_t row = rowOffset;
    __m128i p = _mm_cvtsi32_si128(static_cast<uint16_t>(predictor));
    __m128i r = _mm_cvtsi32_si128(static_cast<int>(row));
#pragma GCC unroll 4
    for (int k = 0; k < count; ++k) {
        const uint8_t byte = source[k];
        const BytePair* pair = &pairs[size_t{row} + byte];
        p = _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(p, lane(&pair->sum)), lane(&pair->highest)),
                          lane(&pair->lowest));
        after[k + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(p));
        r = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(r, _mm_load_si128(vectorAt(kDecode.rowAdd[byte]))),
                                        _mm_load_si128(vectorAt(kDecode.rowLowest[byte]))),
                          _mm_load_si128(vectorAt(kDecode.rowHighest[byte])));
        row = static_cast<uint32_t>(_mm_cvtsi128_si32(r));
    }
    predictor = static_cast<int16_t>(after[count]);
    rowOffset = row;

    // Sample 2k is the predictor before byte k plus the high code's difference, clamped; sample
    // 2k + 1 is the predictor after byte k.
    const __m128i top = _mm_set1_epi16(4095);
    const __m128i zero = _mm_setzero_si128();
    const auto lowHalves = [](__m128i a, __m128i b) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    };
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(&after[k]));
        const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(&after[k + 4]));
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&after[k + 1]));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&after[k + 5]));
        const __m128i before = lowHalves(b0, b1);
        const __m128i high = _mm_packs_epi32(_mm_srai_epi32(a0, 16), _mm_srai_epi32(a1, 16));
        const __m128i first = _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(before, high), top), zero);
        Output::store(destination + 2 * k, first, lowHalves(a0, a1));
    }
    for (; k < count; ++k) {
        const int32_t before = static_cast<int16_t>(after[k]);
        const int32_t high = static_cast<int16_t>(after[k + 1] >> 16);
        destination[2 * k] = Output::of(clampPredictor(before + high));
        destination[2 * k + 1] = Output::of(static_cast<int32_t>(after[k + 1] & 0xFFFF));
    }
}

#else

struct EightBit {
    using Sample = uint8_t;
    static Sample of(int32_t value) { return static_cast<Sample>(value >> 4); }
};

struct SixteenBit {
    using Sample = int16_t;
    static Sample of(int32_t value) { return static_cast<Sample>((value - 2048) * 16); }
};

#endif

template <typename Output>
void decodeBlock(const BytePair* pairs, const uint8_t* source, typename Output::Sample* destination,
                 int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    if (count <= 0) return;
    uint32_t row = static_cast<uint32_t>(stepIndex) * 256;
    int32_t p = std::clamp(predictor, kFarBelow, kFarAbove);
#if defined(ADPCM_SSE2)
    for (int32_t done = 0; done < count;) {
        const int n = std::min(count - done, kPass);
        decodePass<Output>(pairs, source + done, destination + 2 * static_cast<size_t>(done), row, p, n);
        done += n;
    }
#else
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        const size_t at = row + source[k];
        const BytePair& pair = pairs[at];
        row = kDecode.nextRow[at];
        destination[2 * k] = Output::of(clampPredictor(p + pair.high));
        p = clampPredictor(p + pair.sum, pair.lowest, pair.highest);
        destination[2 * k + 1] = Output::of(p);
    }
#endif
    stepIndex = static_cast<int32_t>(row / 256);
    predictor = p;
}

} // namespace

void DecodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    decodeBlock<EightBit>(kDialogicPairs.pairs, source, destination, stepIndex, predictor, count);
}

void DecodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count, AdpcmVariant variant)
{
    decodeBlock<EightBit>(pairsFor(variant), source, destination, state.stepIndex, state.predictor, count);
}

void DecodeBlock16(const uint8_t* source, int16_t* destination, AdpcmState& state, int32_t count,
                   AdpcmVariant variant)
{
    decodeBlock<SixteenBit>(pairsFor(variant), source, destination, state.stepIndex, state.predictor, count);
}

} // namespace grisp
