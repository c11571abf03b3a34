// What a stretch of codes does to the decoder's state, found without decoding it from that state,
// so that stretches of one stream can be looked at side by side (see ParallelDecoder.h).
//
// Each code moves the step index by "add, then clamp to 0..48" and the predictor by "add the
// code's difference, then clamp to 0..4095"; a chain of such steps is again one add and one clamp
// to a narrower range. The step index's chain depends on the codes alone, so its composition is
// found first, from the codes (SummarizeSteps). The predictor's differences depend on the step
// index, so its composition is found along the step indices of a known start (SummarizeLevels).
// Often the start is not needed: followed from step index 0 and from 48 at once, the two meet as
// soon as a clamp catches one of them (a pause brings the step index to 0, a loud passage to 48),
// and from there on every start gives the same step indices; the predictor's composition is then
// taken from that point, and only the bytes before it are decoded when the stretch is joined to
// its true start. A sound of steady level, whose step index stays in the middle, never settles:
// its predictor composition waits for the true starting step index.
#pragma once

#include "Adpcm.h"

#include <cstdint>

namespace grisp {

struct AdpcmStretch {
    // The step index after the stretch: clamp(i + stepShift, stepLowest, stepHighest).
    int32_t stepShift = 0;
    int32_t stepLowest = 0;
    int32_t stepHighest = 48;
    // Bytes before the point where every starting step index had led to the same one, and that
    // step index; more than the stretch's length when that never happened.
    int32_t settledAt = 0;
    int32_t settledIndex = 0;
    // From levelsFrom to the end, for a predictor p in 0..4095: clamp(p + shift, lowest, highest).
    int32_t levelsFrom = 0;
    int32_t lowest = 0;
    int32_t highest = 4095;
    int32_t shift = 0;
};

// Fills in the step index's composition and the settling point of count bytes of codes.
void SummarizeSteps(const uint8_t* source, int32_t count, AdpcmStretch& summary);
// The step index after the stretch from the given one.
int32_t StepIndexAfter(const AdpcmStretch& summary, int32_t stepIndex);
// Fills in the predictor's composition of two stretches at once (side by side, in well under
// twice the time of one), each after SummarizeSteps: from its settling point, or, for one that
// never settled, from its start with the given starting step index (ignored otherwise).
void SummarizeLevels(const uint8_t* first, int32_t firstCount, int32_t firstIndex, AdpcmStretch& firstSummary,
                     const uint8_t* second, int32_t secondCount, int32_t secondIndex, AdpcmStretch& secondSummary,
                     AdpcmVariant variant);
// The state after the count bytes that summary describes, from the given state. Decodes the
// bytes before the predictor's composition holds again.
AdpcmState AfterStretch(const uint8_t* source, int32_t count, const AdpcmStretch& summary, AdpcmState state,
                        AdpcmVariant variant);

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::AdpcmStretch;
using grisp::SummarizeSteps;
using grisp::StepIndexAfter;
using grisp::SummarizeLevels;
using grisp::AfterStretch;
#endif
