// G.711 A-law: one byte per sample, a sign, a 3-bit segment and a 4-bit step, the even bits
// inverted on the line. Decoding is a table of the 256 codes' 16-bit values; encoding rounds the
// 16-bit sample to the nearest 13-bit value and looks its code up, which gives the same bytes as
// sox.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace grisp {

// The 16-bit value of each A-law code.
extern const std::array<int16_t, 256> ALawToLinear;

uint8_t EncodeALawSample(int16_t sample);

void DecodeALaw(const uint8_t* source, int16_t* destination, size_t count);
void EncodeALaw(const int16_t* source, uint8_t* destination, size_t count);

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::ALawToLinear;
using grisp::EncodeALawSample;
using grisp::DecodeALaw;
using grisp::EncodeALaw;
#endif
