// What both conversions refuse, in the same words.
#pragma once

#include <cstdint>

namespace grisp::conversion {

constexpr const char* SameFile = "Output file is the input file";
// The guess found bytes of no known kind (text, compressed data, random bytes).
constexpr const char* NoKnownKind = "Input file is not a voice file of a known kind";

} // namespace grisp::conversion
