// What a stretch of codes does to the decoder's state, found without knowing the state it starts
// from, so that stretches of one stream can be looked at side by side (see ParallelDecoder.h).
//
// Each code moves the step index by "add, then clamp to 0..48" and the predictor by "add the
// code's difference, then clamp to 0..4095"; a chain of such steps is again one add and one clamp
// to a narrower range. The step index's chain depends on the codes alone: followed from step
// index 0 and from 48 at once, the two meet as soon as a clamp catches one of them (a pause brings
// the step index to 0, a loud passage to 48), and from there on every starting step index gives
// the same step indices. Past that point the predictor's differences are known, and their
// composition clamp(p + shift, lowest, highest) is found by following the predictor from 0 and
// from 4095 and the plain sum of the differences.
#pragma once

#include "Adpcm.h"

#include <cstdint>

struct AdpcmStretch {
    // Bytes before the point where every starting step index has led to the same one; the whole
    // stretch when that never happens.
    int32_t settledAt = 0;
    int32_t stepIndex = 0; // the step index at the stretch's end (when settledAt < count)
    // From settledAt to the end, for a predictor p in 0..4095: clamp(p + shift, lowest, highest).
    int32_t lowest = 0;
    int32_t highest = 4095;
    int32_t shift = 0;
};

// Looks at count bytes of codes.
AdpcmStretch SummarizeCodes(const uint8_t* source, int32_t count, AdpcmVariant variant);

// The state after the count bytes that summary describes, from the given state. Decodes the
// bytes before the settling point again (all of them when it never came).
AdpcmState AfterStretch(const uint8_t* source, int32_t count, const AdpcmStretch& summary, AdpcmState state,
                        AdpcmVariant variant);
