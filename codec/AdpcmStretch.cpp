// The stretch summaries of AdpcmStretch.h, which the parallel decoder joins its segments with.
//
// The step index runs in three 16-bit lanes as row offsets, under the same add-and-clamp per
// byte as the decoder's: from 0, from 48 and as a plain sum whose bounds never bite. For x in the
// range the composition clamp(x + shift, lo, hi) equals clamp(x + shift, f(bottom), f(top)), so
// the lanes from the two ends give its range; the sum wraps in 16 bits, which loses nothing,
// since while the composition is not a constant its shift lies inside the range's width. The
// lanes from 0 and from 48 are also compared every kSettleCheck bytes, to note where they meet.
// The predictor's three lanes (from 0, from 4095, the sum) follow the same way along the step
// indices of one known start.
#include "AdpcmStretch.h"
#include "AdpcmByteTables.h"

#include <algorithm>
#include <memory>

namespace grisp {

using namespace adpcm_detail;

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
