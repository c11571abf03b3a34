// How an ADPCM stream of an odd number of samples ends. Two codes share a byte, so the last
// sample gets a byte of its own: its code, and the code the encoder gives the same sample once
// more (a decoder then gives one extra sample near the last level). The conversions and the
// recording end their streams through this one function.
#pragma once

#include "Adpcm.h"

#include <cstdint>

namespace grisp {

// The last byte for a stream whose odd last sample is sample (12 bits, 0..4095; an 8-bit
// sample s is 16 * s), coded from state, which it moves on.
uint8_t codeOddLastSample(uint16_t sample, AdpcmState& state, AdpcmVariant variant = AdpcmVariant::Dialogic);

} // namespace grisp
