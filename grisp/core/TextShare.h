// Text is not sound: a file of printable characters (ASCII or UTF-8) is no voice file, however
// cheaply one reading or another codes its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace grisp {

// The share of the bytes that belong to text: printable ASCII, tab, line ends, form feed, and
// whole UTF-8 sequences of two to four bytes.
double textShare(const uint8_t* bytes, size_t size);

} // namespace grisp
