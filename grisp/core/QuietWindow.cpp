/*
 * Counts silent bytes through a 256-entry table built at compile time.
 */
#include "QuietWindow.h"

#include <array>

namespace grisp {

namespace {

constexpr auto Silent = [] {
    std::array<bool, 256> silent{};
    for (const int b : {0x00, 0x80, 0x08, 0x88, 0x7F, 0x81, 0xFF, 0x7E, 0xFE, 0xD5, 0x55, 0xD4, 0x54}) silent[b] = true;
    return silent;
}();

} // namespace

bool isQuietWindow(const uint8_t* bytes, size_t size)
{
    size_t quiet = 0;
    for (size_t k = 0; k < size; ++k) quiet += Silent[bytes[k]];
    // Doubling avoids rounding: of 5 bytes, 2 are too few and 3 enough. An empty window is quiet.
    return 2 * quiet >= size;
}

} // namespace grisp
