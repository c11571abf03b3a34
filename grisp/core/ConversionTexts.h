// What both conversions refuse, in the same words.
#pragma once

#include <cstdint>

namespace grisp::conversion {

constexpr const char* SameFile = "Output file is the input file";

} // namespace grisp::conversion
