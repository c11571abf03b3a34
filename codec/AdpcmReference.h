// The plain, code-at-a-time form of the ADPCM codec, kept as the yardstick for the table-driven
// production codec in Adpcm.h: both must give the same bytes and the same final state for every
// input, block split and starting state. Tests and benchmarks use it; the program does not.
#pragma once

#include "Adpcm.h"

namespace grisp {

namespace reference {

void DecodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count);
void EncodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count);
int EncodeSample(int32_t value, AdpcmState& state);

// Either reconstruction; AdpcmVariant::Dialogic is the functions above.
void DecodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count,
                 AdpcmVariant variant);
// 16-bit signed samples: (predictor - 2048) * 16.
void DecodeBlock16(const uint8_t* source, int16_t* destination, AdpcmState& state, int32_t count,
                   AdpcmVariant variant);
void EncodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count,
                 AdpcmVariant variant);
int EncodeSample(int32_t value, AdpcmState& state, AdpcmVariant variant);

inline void DecodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    DecodeBlock(source, destination, state.stepIndex, state.predictor, count);
}
inline void EncodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    EncodeBlock(source, destination, state.stepIndex, state.predictor, count);
}

} // namespace reference

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
namespace reference = grisp::reference;
#endif
