#include "ALaw.h"

namespace grisp {

namespace {

// The byte of a sample at 13 bits (-4096..4095): a negative sample's magnitude is taken one less
// (so the two halves are symmetric), the segment is its highest bit above the fifth, and the step
// the four bits below that (in the first two segments, bits 1 to 4).
constexpr uint8_t aLawOf13(int value)
{
    const uint8_t mask = value >= 0 ? 0xD5 : 0x55;
    const int magnitude = value >= 0 ? value : -value - 1;
    int segment = 0;
    while (segment < 7 && magnitude >= (0x20 << segment)) ++segment;
    const int step = (magnitude >> (segment < 2 ? 1 : segment)) & 0x0F;
    return static_cast<uint8_t>((segment << 4 | step) ^ mask);
}

constexpr int16_t linearOfALaw(uint8_t code)
{
    const int toggled = code ^ 0x55;
    const int segment = (toggled >> 4) & 0x07;
    int magnitude = (toggled & 0x0F) << 4;
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1) magnitude <<= segment - 1;
    return static_cast<int16_t>((toggled & 0x80) ? magnitude : -magnitude);
}

constexpr auto kEncode = [] {
    std::array<uint8_t, 8192> table{};
    for (int v = -4096; v < 4096; ++v) table[static_cast<size_t>(v + 4096)] = aLawOf13(v);
    return table;
}();

} // namespace

const std::array<int16_t, 256> ALawToLinear = [] {
    std::array<int16_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = linearOfALaw(static_cast<uint8_t>(c));
    return table;
}();

// The sample rounded to the nearest 13-bit value; only the top four samples round past the end.
inline size_t index13(int16_t sample)
{
    const int value = (sample + 4) >> 3;
    return static_cast<size_t>((value > 4095 ? 4095 : value) + 4096);
}

uint8_t EncodeALawSample(int16_t sample)
{
    return kEncode[index13(sample)];
}

void DecodeALaw(const uint8_t* source, int16_t* destination, size_t count)
{
    for (size_t i = 0; i < count; ++i) destination[i] = ALawToLinear[source[i]];
}

void EncodeALaw(const int16_t* source, uint8_t* destination, size_t count)
{
    for (size_t i = 0; i < count; ++i) destination[i] = kEncode[index13(source[i])];
}

} // namespace grisp
