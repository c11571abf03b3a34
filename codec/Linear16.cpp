/*
 * Converts samples to and from low-byte-first pairs, by one plain copy where memory already holds
 * that order, else byte by byte.
 */
#include "Linear16.h"

#include <bit>
#include <cstring>

namespace grisp {

void DecodeLinear16(const uint8_t* source, int16_t* destination, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        // The copy needs no alignment of source, but the buffers must not overlap.
        std::memcpy(destination, source, 2 * count);
    } else {
        // Bytes FE FF join as 65534, which the cast wraps to -2.
        for (size_t i = 0; i < count; ++i)
            destination[i] = static_cast<int16_t>(source[2 * i] | source[2 * i + 1] << 8);
    }
}

void EncodeLinear16(const int16_t* source, uint8_t* destination, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(destination, source, 2 * count);
    } else {
        for (size_t i = 0; i < count; ++i) {
            // -2 becomes 0xFFFE, stored as FE, FF.
            const auto value = static_cast<uint16_t>(source[i]);
            destination[2 * i] = static_cast<uint8_t>(value);
            destination[2 * i + 1] = static_cast<uint8_t>(value >> 8);
        }
    }
}

} // namespace grisp
