#include "MuLaw.h"

#include <array>

namespace grisp {

namespace {

// The byte of a sample at 14 bits (-8192..8191): the magnitude, clipped to the top segment's end
// and biased by 33 so that every segment's steps fall on bit boundaries, then the segment is its
// highest bit above the fifth and the step the four bits below that.
constexpr uint8_t muLawOf14(int value)
{
    constexpr int Clip = 8159;
    constexpr int Bias = 33;
    const uint8_t mask = value < 0 ? 0x7F : 0xFF;
    int magnitude = value < 0 ? -value : value;
    if (magnitude > Clip) magnitude = Clip;
    magnitude += Bias;
    int segment = 0;
    while (segment < 8 && magnitude >= (0x40 << segment)) ++segment;
    if (segment == 8) return static_cast<uint8_t>(0x7F ^ mask);
    const int step = (magnitude >> (segment + 1)) & 0x0F;
    return static_cast<uint8_t>((segment << 4 | step) ^ mask);
}

constexpr int16_t linearOfMuLaw(uint8_t code)
{
    const int inverted = ~code & 0xFF;
    const int magnitude = (((inverted & 0x0F) << 3) + 0x84) << ((inverted >> 4) & 0x07);
    return static_cast<int16_t>((inverted & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

constexpr auto kEncode = [] {
    std::array<uint8_t, 16384> table{};
    for (int v = -8192; v < 8192; ++v) table[static_cast<size_t>(v + 8192)] = muLawOf14(v);
    return table;
}();

} // namespace

const std::array<int16_t, 256> MuLawToLinear = [] {
    std::array<int16_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = linearOfMuLaw(static_cast<uint8_t>(c));
    return table;
}();

// The sample rounded to the nearest 14-bit value; only the top two samples round past the end.
inline size_t index14(int16_t sample)
{
    const int value = (sample + 2) >> 2;
    return static_cast<size_t>((value > 8191 ? 8191 : value) + 8192);
}

uint8_t EncodeMuLawSample(int16_t sample)
{
    return kEncode[index14(sample)];
}

void DecodeMuLaw(const uint8_t* source, int16_t* destination, size_t count)
{
    for (size_t i = 0; i < count; ++i) destination[i] = MuLawToLinear[source[i]];
}

void EncodeMuLaw(const int16_t* source, uint8_t* destination, size_t count)
{
    for (size_t i = 0; i < count; ++i) destination[i] = kEncode[index14(source[i])];
}

} // namespace grisp
