// The table-driven encoder. Its tables are built at compile time from the step and index tables
// and follow the code-at-a-time arithmetic exactly (see AdpcmReference.cpp for that plain form).
// Each reconstruction has its own differences and thresholds, so the two run the same loop on
// different tables at the same speed. The loop is bound by its loop-carried chain (predictor and
// step index), so the tables are laid out to keep that chain short; the comments at each say how.
//
// One entry per step index and code. It holds the code's reconstructed difference and, for the
// sample after it, the seven thresholds of the step index that follows: |d| >= limit[k] sets
// magnitude k + 1 or more, and the limits rise strictly, so the magnitude is the number of
// limits reached, which is what the step / half / quarter subtraction yields. The loop carries
// a pointer to the last code's entry, so one load gives both what the last code did to the
// predictor and what the next sample is measured against.
#include "Adpcm.h"
#include "AdpcmArithmetic.h"

#include <cstddef>

namespace grisp {

using namespace adpcm_detail;

namespace {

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

} // namespace grisp
