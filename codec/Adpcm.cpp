// Table-driven codec. Every table is built at compile time from the step and index tables and
// follows the code-at-a-time arithmetic exactly (see AdpcmReference.cpp for that plain form):
//
// - The decoder looks up a whole byte at once: for each step index and byte, the differences of
//   both codes, the range the second clamp leaves, and the step index after both codes.
// - The encoder keeps, for each step index and code, the code's reconstructed difference and the
//   seven thresholds of the following step index, already offset by that difference.
//
// Each reconstruction has its own differences and thresholds, so the two run the same loops on
// different tables at the same speed; the step index moves alike under both.
//
// Both loops are bound by their loop-carried chains (predictor and step index), so the tables are
// laid out to keep those chains short; the comments at each table say how.
#include "Adpcm.h"
#include "AdpcmStretch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

// The vector decoder needs SSE2 (every x86-64 has it); elsewhere, or when built with
// ADPCM_PORTABLE_ONLY (as one of the tests does), the plain C++ loops below take its place.
#if defined(__SSE2__) && !defined(ADPCM_PORTABLE_ONLY)
#define ADPCM_SSE2 1
#include <emmintrin.h>
#endif

namespace grisp {

constexpr uint16_t StepTable[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

constexpr int32_t IndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

namespace {

constexpr int kSteps = 49;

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

// --- decoder -------------------------------------------------------------------------------
//
// "Add d, then clamp to lo..hi" twice in a row is again one "add, then clamp", only to a
// narrower range: clamp(clamp(x + d1) + d2) = clamp(x + d1 + d2, max(d2, 0), M + min(d2, 0))
// for the range 0..M, whatever x is. That holds for the predictor (M = 4095) and for the step
// index (M = 48), so each costs one add and two clamps per byte.
//
// The step index does not depend on the predictor, so the two chains run side by side. With
// SSE2 both live in vector registers, where an add, a minimum and a maximum take one cycle each;
// the step index leaves them only to address the next lookup, off both chains. A first pass
// runs the chains and records the predictor after each byte and the first code's difference; a
// second pass turns those into samples eight bytes at a time. Measured on a Zen 3: the first pass
// is bound by its instruction count more than by the chains (taking two bytes per step, with
// their terms composed beside the chains, was slower), so it is kept to the fewest operations.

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

constexpr BytePairs kDialogicPairs = makeBytePairs(AdpcmVariant::Dialogic);
constexpr BytePairs kRoundedPairs = makeBytePairs(AdpcmVariant::Rounded);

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

constexpr DecodeTables kDecode = makeDecodeTables();

inline int32_t clampPredictor(int32_t predictor, int32_t lowest = 0, int32_t highest = 4095)
{
    return std::max(std::min(predictor, highest), lowest);
}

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

// --- encoder -------------------------------------------------------------------------------
//
// One entry per step index and code. It holds the code's reconstructed difference and, for the
// sample after it, the seven thresholds of the step index that follows: |d| >= limit[k] sets
// magnitude k + 1 or more, and the limits rise strictly, so the magnitude is the number of
// limits reached, which is what the step / half / quarter subtraction yields. The loop carries
// a pointer to the last code's entry, so one load gives both what the last code did to the
// predictor and what the next sample is measured against.

struct alignas(64) EncodeEntry {
    // For the sample after this code, with y = value - predictor before this code's difference
    // and d = y - difference: |d| < limit exactly when d + limit - 1 lies in 0 .. 2 limit - 2,
    // that is when unsigned(y - shifted) < width, with shifted = difference - limit + 1 and
    // width = 2 limit - 1. So each threshold of the following step index costs a subtract and
    // a compare straight from y, with no |d| to wait for.
    int32_t shifted[7];
    int32_t width[7];
    int16_t difference; // signed difference of this code
    // Byte offset in the entry table of the following step index's entry for code 7, so the
    // step index is this / kEntryRow.
    uint16_t rowOffset;
    int32_t pad;
};

constexpr int kEntryRow = 16 * 64; // bytes per step index
constexpr int kMagnitudes = 7 * 64; // from code 0 to code 7 of a step index

struct EncodeTables {
    EncodeEntry entries[kSteps][16];
    EncodeEntry start[kSteps]; // no code yet: difference 0, the thresholds of this step index
};

// The least |d| that takes magnitude m (1..7) at step size s. Dialogic's encoder subtracts the
// step, its half and its quarter in turn; the rounded one takes the magnitude whose (2m + 1) * s / 8
// lies nearest |d|, the larger on a tie, so its limits are the midpoints rounded up.
constexpr int32_t magnitudeLimit(int m, int32_t s, AdpcmVariant variant)
{
    if (variant == AdpcmVariant::Rounded) return (magnitude(m - 1, s, variant) + magnitude(m, s, variant) + 1) / 2;
    const int32_t h = s / 2;
    const int32_t q = h / 2;
    return ((m & 4) ? s : 0) + ((m & 2) ? h : 0) + ((m & 1) ? q : 0);
}

// Fills in the thresholds of step index `index` as seen after a code of the given difference.
constexpr void setLimits(EncodeEntry& entry, int32_t index, int32_t difference, AdpcmVariant variant)
{
    for (int m = 1; m < 8; ++m) {
        const int32_t limit = magnitudeLimit(m, StepTable[index], variant);
        entry.shifted[m - 1] = difference - limit + 1;
        entry.width[m - 1] = 2 * limit - 1;
    }
    entry.difference = static_cast<int16_t>(difference);
    entry.rowOffset = static_cast<uint16_t>(index * kEntryRow + kMagnitudes);
}

constexpr EncodeTables makeEncodeTables(AdpcmVariant variant)
{
    EncodeTables t{};
    for (int index = 0; index < kSteps; ++index) {
        for (int code = 0; code < 16; ++code) {
            setLimits(t.entries[index][code], clampIndex(index + IndexTable[code & 7]),
                      signedDifference(code, StepTable[index], variant), variant);
        }
        setLimits(t.start[index], index, 0, variant);
    }
    return t;
}

constexpr EncodeTables kDialogicEncode = makeEncodeTables(AdpcmVariant::Dialogic);
constexpr EncodeTables kRoundedEncode = makeEncodeTables(AdpcmVariant::Rounded);

template <AdpcmVariant Variant>
constexpr const EncodeTables& encodeTables()
{
    return Variant == AdpcmVariant::Rounded ? kRoundedEncode : kDialogicEncode;
}

// Makes a value opaque to the optimiser at no cost, so it keeps the shape of a computation that
// sits on a loop's critical path instead of re-associating it into a longer chain.
template <typename T>
inline void settled(T& value)
{
#if defined(__GNUC__)
    asm("" : "+r"(value));
#else
    (void)value;
#endif
}

// One code from a value already in 0..4095. predictor is the predictor before the last code's
// difference, which is added here and clamped to 0..4095 as the decoder clamps it. entry points
// into the tables of Variant.
template <AdpcmVariant Variant>
inline int encodeValue(int32_t x, const EncodeEntry*& entry, int32_t& predictor)
{
    int32_t y = x - predictor; // known before the entry arrives
    const int32_t difference = entry->difference;
    predictor += difference;
    // An overload is rare: a predicted branch keeps the clamp off the loop's critical path, and
    // moves y by what the clamp took, so d below is measured from the clamped predictor.
    if (__builtin_expect(static_cast<uint32_t>(predictor) > 4095u, 0)) {
        const int32_t clamped = predictor < 0 ? 0 : 4095;
        y += predictor - clamped;
        predictor = clamped;
    }
    const int32_t d = y - difference;
    const EncodeEntry& e = *entry;
    // The magnitude is 7 less the limits not reached. Each "not reached" is an unsigned compare
    // whose borrow becomes 0 or -1 (a compare and a subtract-with-borrow on x86), summed as a
    // tree, not a chain: this sits on the loop's critical path.
    const auto missed = [y, &e](int j) {
        return -static_cast<ptrdiff_t>(static_cast<uint32_t>(y - e.shifted[j]) < static_cast<uint32_t>(e.width[j]));
    };
    ptrdiff_t low = missed(0) + missed(1);
    ptrdiff_t middle = missed(2) + missed(3);
    ptrdiff_t high = missed(4) + missed(5);
    ptrdiff_t top = missed(6);
    settled(low);
    settled(middle);
    settled(high);
    settled(top);
    ptrdiff_t lower = low + middle;
    ptrdiff_t upper = high + top;
    settled(lower);
    settled(upper);
    const ptrdiff_t missing = lower + upper; // m - 7
    const uint32_t negative = static_cast<uint32_t>(d) >> 31; // 1 when the difference is below zero
    // The row of the next entries is known long before the magnitude; kept opaque, it stays one
    // register and the magnitude costs one shift and one add to reach the next entry, where a
    // compiler would otherwise fold the two indices into a longer expression after it.
    const char* row = reinterpret_cast<const char*>(encodeTables<Variant>().entries) + e.rowOffset + size_t{negative} * 8 * sizeof(EncodeEntry);
    settled(row);
    entry = reinterpret_cast<const EncodeEntry*>(row) + missing;
    return static_cast<int>(7 + missing) | static_cast<int>(negative << 3);
}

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

template <AdpcmVariant Variant>
int encodeSample(int32_t value, AdpcmState& state)
{
    const int32_t x = value < 0 ? 0 : (value > 4095 ? 4095 : value);
    const EncodeEntry* entry = &encodeTables<Variant>().start[state.stepIndex];
    const int code = encodeValue<Variant>(x, entry, state.predictor);
    state.predictor = clampPredictor(state.predictor + entry->difference);
    state.stepIndex = entry->rowOffset / kEntryRow;
    return code;
}

// The 12-bit value a sample enters the encoder as: an 8-bit sample times 16, or a 12-bit sample
// as it is (the callers keep it in 0..4095). Either way no clamp is needed in the loop.
inline int32_t twelveBits(uint8_t sample)
{
    return sample * 16;
}
inline int32_t twelveBits(uint16_t sample)
{
    return sample;
}

template <AdpcmVariant Variant, typename Sample>
void encodeBlock(const Sample* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor, int32_t count)
{
    if (count < 2) return;
    const EncodeEntry* entry = &encodeTables<Variant>().start[stepIndex];
    int32_t p = predictor;
    for (int32_t k = 0; k < count / 2; ++k) {
        const int high = encodeValue<Variant>(twelveBits(source[2 * k]), entry, p);
        const int low = encodeValue<Variant>(twelveBits(source[2 * k + 1]), entry, p);
        destination[k] = static_cast<uint8_t>(high << 4 | low);
    }
    stepIndex = entry->rowOffset / kEntryRow;
    predictor = clampPredictor(p + entry->difference);
}

template <AdpcmVariant Variant, typename Sample>
void encodeBlockPair(const Sample* firstSource, uint8_t* firstDestination, AdpcmState& first,
                     const Sample* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count)
{
    if (count < 2) return;
    // The two streams' chains are independent, so the processor works on one while the other
    // waits for its loads; both high codes first, then both low ones, measured fastest.
    const EncodeTables& tables = encodeTables<Variant>();
    const EncodeEntry* entry[2] = {&tables.start[first.stepIndex], &tables.start[second.stepIndex]};
    int32_t p[2] = {first.predictor, second.predictor};
    for (int32_t k = 0; k < count / 2; ++k) {
        const int high0 = encodeValue<Variant>(twelveBits(firstSource[2 * k]), entry[0], p[0]);
        const int high1 = encodeValue<Variant>(twelveBits(secondSource[2 * k]), entry[1], p[1]);
        firstDestination[k] = static_cast<uint8_t>(
            high0 << 4 | encodeValue<Variant>(twelveBits(firstSource[2 * k + 1]), entry[0], p[0]));
        secondDestination[k] = static_cast<uint8_t>(
            high1 << 4 | encodeValue<Variant>(twelveBits(secondSource[2 * k + 1]), entry[1], p[1]));
    }
    first.stepIndex = entry[0]->rowOffset / kEntryRow;
    first.predictor = clampPredictor(p[0] + entry[0]->difference);
    second.stepIndex = entry[1]->rowOffset / kEntryRow;
    second.predictor = clampPredictor(p[1] + entry[1]->difference);
}

template <typename Sample>
void encodeBlockAs(const Sample* source, uint8_t* destination, AdpcmState& state, int32_t count, AdpcmVariant variant)
{
    if (variant == AdpcmVariant::Rounded)
        encodeBlock<AdpcmVariant::Rounded>(source, destination, state.stepIndex, state.predictor, count);
    else
        encodeBlock<AdpcmVariant::Dialogic>(source, destination, state.stepIndex, state.predictor, count);
}

template <typename Sample>
void encodeBlockPairAs(const Sample* firstSource, uint8_t* firstDestination, AdpcmState& first,
                       const Sample* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count,
                       AdpcmVariant variant)
{
    if (variant == AdpcmVariant::Rounded)
        encodeBlockPair<AdpcmVariant::Rounded>(firstSource, firstDestination, first, secondSource, secondDestination,
                                               second, count);
    else
        encodeBlockPair<AdpcmVariant::Dialogic>(firstSource, firstDestination, first, secondSource,
                                                secondDestination, second, count);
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

int EncodeSample(int32_t value, AdpcmState& state)
{
    return encodeSample<AdpcmVariant::Dialogic>(value, state);
}

int EncodeSample(int32_t value, AdpcmState& state, AdpcmVariant variant)
{
    return variant == AdpcmVariant::Rounded ? encodeSample<AdpcmVariant::Rounded>(value, state)
                                            : encodeSample<AdpcmVariant::Dialogic>(value, state);
}

void EncodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    encodeBlock<AdpcmVariant::Dialogic>(source, destination, stepIndex, predictor, count);
}

void EncodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count, AdpcmVariant variant)
{
    encodeBlockAs(source, destination, state, count, variant);
}

void EncodeBlock12(const uint16_t* source, uint8_t* destination, AdpcmState& state, int32_t count,
                   AdpcmVariant variant)
{
    encodeBlockAs(source, destination, state, count, variant);
}

void EncodeBlockPair(const uint8_t* firstSource, uint8_t* firstDestination, AdpcmState& first,
                     const uint8_t* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count)
{
    encodeBlockPair<AdpcmVariant::Dialogic>(firstSource, firstDestination, first, secondSource, secondDestination,
                                            second, count);
}

void EncodeBlockPair(const uint8_t* firstSource, uint8_t* firstDestination, AdpcmState& first,
                     const uint8_t* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count,
                     AdpcmVariant variant)
{
    encodeBlockPairAs(firstSource, firstDestination, first, secondSource, secondDestination, second, count, variant);
}

void EncodeBlockPair12(const uint16_t* firstSource, uint8_t* firstDestination, AdpcmState& first,
                       const uint16_t* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count,
                       AdpcmVariant variant)
{
    encodeBlockPairAs(firstSource, firstDestination, first, secondSource, secondDestination, second, count, variant);
}

// --- stretches (see AdpcmStretch.h) --------------------------------------------------------
//
// The step index runs in three 16-bit lanes as row offsets, under the same add-and-clamp per
// byte as the decoder's: from 0, from 48 and as a plain sum whose bounds never bite. For x in the
// range the composition clamp(x + shift, lo, hi) equals clamp(x + shift, f(bottom), f(top)), so
// the lanes from the two ends give its range; the sum wraps in 16 bits, which loses nothing,
// since while the composition is not a constant its shift lies inside the range's width. The
// lanes from 0 and from 48 are also compared every kSettleCheck bytes, to note where they meet.
// The predictor's three lanes (from 0, from 4095, the sum) follow the same way along the step
// indices of one known start.

namespace {

constexpr int32_t kSettleCheck = 64;
constexpr int32_t kPassBytes = 512; // bytes decoded at a time where only the state is wanted

struct alignas(8) RowPair {
    int16_t value[4]; // lanes 0, 1 and 2 alike, 3 zero
};

struct RowPairs {
    RowPair add[256];
    RowPair lowest[256];
    RowPair highest[256];
};

constexpr RowPairs makeRowPairs()
{
    RowPairs t{};
    for (int byte = 0; byte < 256; ++byte) {
        const int32_t a1 = IndexTable[(byte >> 4) & 7];
        const int32_t a2 = IndexTable[byte & 7];
        for (int k = 0; k < 3; ++k) {
            t.add[byte].value[k] = static_cast<int16_t>(256 * (a1 + a2));
            t.lowest[byte].value[k] = static_cast<int16_t>(k < 2 ? 256 * (a2 > 0 ? a2 : 0) : -32768);
            t.highest[byte].value[k] = static_cast<int16_t>(k < 2 ? 256 * (a2 < 0 ? 48 + a2 : 48) : 32767);
        }
    }
    return t;
}

constexpr RowPairs kRowPairs = makeRowPairs();

// clamp(x + shift, lowest, highest) on 0..top from the lanes' values.
int32_t applyMap(int32_t x, int32_t shift, int32_t lowest, int32_t highest)
{
    return lowest == highest ? lowest : std::clamp(x + shift, lowest, highest);
}

#if defined(ADPCM_SSE2)

// What a byte does to the three predictor lanes (from 0, from 4095, the plain sum) from a given
// step index, indexed like the byte pairs. Built at the first use, so a process that decodes no
// long stream never touches its 400 KiB.
struct alignas(32) PredictorStep {
    int16_t add[4];
    int16_t highest[4];
    int16_t lowest[4];
    int16_t pad[4];
};

std::unique_ptr<PredictorStep[]> makePredictorSteps(AdpcmVariant variant)
{
    const BytePair* pairs = pairsFor(variant);
    auto steps = std::make_unique<PredictorStep[]>(kSteps * 256);
    for (int at = 0; at < kSteps * 256; ++at) {
        const BytePair& pair = pairs[at];
        PredictorStep& step = steps[at];
        for (int k = 0; k < 4; ++k) {
            step.add[k] = k < 3 ? pair.sum : int16_t{0};
            step.highest[k] = k < 2 ? pair.highest : int16_t{32767};
            step.lowest[k] = k < 2 ? pair.lowest : int16_t{-32768};
            step.pad[k] = 0;
        }
    }
    return steps;
}

const PredictorStep* predictorSteps(AdpcmVariant variant)
{
    if (variant == AdpcmVariant::Rounded) {
        static const std::unique_ptr<PredictorStep[]> rounded = makePredictorSteps(AdpcmVariant::Rounded);
        return rounded.get();
    }
    static const std::unique_ptr<PredictorStep[]> dialogic = makePredictorSteps(AdpcmVariant::Dialogic);
    return dialogic.get();
}

__m128i load64(const void* p)
{
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}

__m128i nextRows(__m128i rows, uint8_t byte)
{
    return _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(rows, load64(&kRowPairs.add[byte])),
                                       load64(&kRowPairs.highest[byte])),
                         load64(&kRowPairs.lowest[byte]));
}

void summarizeSteps(const uint8_t* source, int32_t count, AdpcmStretch& out)
{
    __m128i rows = _mm_setr_epi16(0, 48 * 256, 0, 0, 0, 0, 0, 0);
    int32_t at = 0;
    out.settledAt = count + 1;
    while (at < count) {
        const int32_t end = std::min(count, at + kSettleCheck);
        for (; at < end; ++at) rows = nextRows(rows, source[at]);
        if (_mm_extract_epi16(rows, 0) == _mm_extract_epi16(rows, 1)) {
            out.settledAt = at;
            out.settledIndex = _mm_extract_epi16(rows, 0) / 256;
            break;
        }
    }
    // Settled, the rest of the stretch moves every start alike: one lane is enough, but the same
    // loop is as fast.
    for (; at < count; ++at) rows = nextRows(rows, source[at]);
    out.stepLowest = _mm_extract_epi16(rows, 0) / 256;
    out.stepHighest = _mm_extract_epi16(rows, 1) / 256;
    out.stepShift = static_cast<int16_t>(_mm_extract_epi16(rows, 2)) / 256;
}

// One byte's step on the three predictor lanes, and on the rows.
inline void follow(const PredictorStep* steps, uint8_t byte, __m128i& rows, __m128i& lanes)
{
    const PredictorStep& step = steps[static_cast<size_t>(_mm_extract_epi16(rows, 0)) + byte];
    lanes = _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(lanes, load64(step.add)), load64(step.highest)),
                          load64(step.lowest));
    rows = nextRows(rows, byte);
}

// Two stretches at once: the chains of each wait on their own loads, so running two side by side
// keeps the processor busy while either waits.
void summarizeLevels(const uint8_t* const source[2], const int32_t count[2], const int32_t from[2],
                     const int32_t index[2], AdpcmVariant variant, AdpcmStretch* const out[2])
{
    const PredictorStep* steps = predictorSteps(variant);
    __m128i rows[2];
    __m128i lanes[2];
    int32_t at[2];
    for (int j = 0; j < 2; ++j) {
        rows[j] = _mm_set1_epi16(static_cast<int16_t>(256 * index[j]));
        lanes[j] = _mm_setr_epi16(0, 4095, 0, 0, 0, 0, 0, 0);
        at[j] = std::min(from[j], count[j]);
    }
    const int32_t both = std::min(count[0] - at[0], count[1] - at[1]);
    for (int32_t k = 0; k < both; ++k) {
        follow(steps, source[0][at[0] + k], rows[0], lanes[0]);
        follow(steps, source[1][at[1] + k], rows[1], lanes[1]);
    }
    for (int j = 0; j < 2; ++j) {
        for (int32_t k = at[j] + both; k < count[j]; ++k) follow(steps, source[j][k], rows[j], lanes[j]);
        out[j]->levelsFrom = at[j];
        out[j]->lowest = static_cast<int16_t>(_mm_extract_epi16(lanes[j], 0));
        out[j]->highest = static_cast<int16_t>(_mm_extract_epi16(lanes[j], 1));
        out[j]->shift = static_cast<int16_t>(_mm_extract_epi16(lanes[j], 2));
    }
}

#else

void summarizeSteps(const uint8_t* source, int32_t count, AdpcmStretch& out)
{
    uint32_t bottom = 0;
    uint32_t top = 48 * 256;
    uint16_t sum = 0;
    int32_t at = 0;
    out.settledAt = count + 1;
    while (at < count) {
        const int32_t end = std::min(count, at + kSettleCheck);
        for (; at < end; ++at) {
            bottom = kDecode.nextRow[bottom + source[at]];
            top = kDecode.nextRow[top + source[at]];
            sum = static_cast<uint16_t>(sum + kDecode.rowAdd[source[at]].value[0]);
        }
        if (bottom == top && out.settledAt > count) {
            out.settledAt = at;
            out.settledIndex = static_cast<int32_t>(bottom / 256);
        }
    }
    out.stepLowest = static_cast<int32_t>(bottom / 256);
    out.stepHighest = static_cast<int32_t>(top / 256);
    out.stepShift = static_cast<int16_t>(sum) / 256;
}

void summarizeLevels(const uint8_t* const source[2], const int32_t count[2], const int32_t from[2],
                     const int32_t index[2], AdpcmVariant variant, AdpcmStretch* const out[2])
{
    const BytePair* pairs = pairsFor(variant);
    for (int j = 0; j < 2; ++j) {
        uint32_t row = static_cast<uint32_t>(256 * index[j]);
        int32_t bottom = 0;
        int32_t top = 4095;
        uint16_t sum = 0;
        const int32_t at = std::min(from[j], count[j]);
        for (int32_t k = at; k < count[j]; ++k) {
            const size_t entry = row + source[j][k];
            const BytePair& pair = pairs[entry];
            bottom = clampPredictor(bottom + pair.sum, pair.lowest, pair.highest);
            top = clampPredictor(top + pair.sum, pair.lowest, pair.highest);
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(pair.sum));
            row = kDecode.nextRow[entry];
        }
        out[j]->levelsFrom = at;
        out[j]->lowest = bottom;
        out[j]->highest = top;
        out[j]->shift = static_cast<int16_t>(sum);
    }
}

#endif

} // namespace

void SummarizeSteps(const uint8_t* source, int32_t count, AdpcmStretch& summary)
{
    summarizeSteps(source, std::max(count, 0), summary);
}

int32_t StepIndexAfter(const AdpcmStretch& summary, int32_t stepIndex)
{
    return applyMap(std::clamp(stepIndex, 0, 48), summary.stepShift, summary.stepLowest, summary.stepHighest);
}

void SummarizeLevels(const uint8_t* first, int32_t firstCount, int32_t firstIndex, AdpcmStretch& firstSummary,
                     const uint8_t* second, int32_t secondCount, int32_t secondIndex, AdpcmStretch& secondSummary,
                     AdpcmVariant variant)
{
    const uint8_t* const source[2] = {first, second};
    const int32_t count[2] = {std::max(firstCount, 0), std::max(secondCount, 0)};
    AdpcmStretch* const out[2] = {&firstSummary, &secondSummary};
    int32_t from[2];
    int32_t index[2];
    for (int j = 0; j < 2; ++j) {
        const bool settled = out[j]->settledAt <= count[j];
        from[j] = settled ? out[j]->settledAt : 0;
        index[j] = settled ? out[j]->settledIndex : std::clamp(j == 0 ? firstIndex : secondIndex, 0, 48);
    }
    summarizeLevels(source, count, from, index, variant, out);
}

AdpcmState AfterStretch(const uint8_t* source, int32_t count, const AdpcmStretch& summary, AdpcmState state,
                        AdpcmVariant variant)
{
    // The predictor's map holds from levelsFrom on, for a predictor inside 0..4095: the bytes
    // before are decoded, and so is the whole stretch for a predictor outside (only a caller's
    // state can be).
    int32_t before = std::min(summary.levelsFrom, count);
    if (before == 0 && (state.predictor < 0 || state.predictor > 4095)) before = count;
    const int32_t endIndex = StepIndexAfter(summary, state.stepIndex);
    uint8_t scratch[2 * kPassBytes];
    for (int32_t at = 0; at < before;) {
        const int32_t n = std::min(before - at, kPassBytes);
        DecodeBlock(source + at, scratch, state, n, variant);
        at += n;
    }
    if (before >= count) return state;
    state.stepIndex = endIndex;
    state.predictor = applyMap(state.predictor, summary.shift, summary.lowest, summary.highest);
    return state;
}

} // namespace grisp
