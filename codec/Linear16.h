// 16-bit signed little-endian linear samples ("sln"), the raw form PBX systems store: two bytes a
// sample, the low byte first, whatever the processor's own order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace grisp {

// count samples from 2 * count bytes.
void DecodeLinear16(const uint8_t* source, int16_t* destination, size_t count);
// count samples into 2 * count bytes.
void EncodeLinear16(const int16_t* source, uint8_t* destination, size_t count);

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::DecodeLinear16;
using grisp::EncodeLinear16;
#endif
