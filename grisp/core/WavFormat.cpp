/*
 * Checks a WAV format chunk and turns the sample data it describes into one mono value per sample
 * frame. addByte assembles little-endian bytes into samples and adds each to a running sum. When
 * it reports a complete frame, convert has finishFrame average it to an unsigned integer, while
 * mix has finishFloatFrame average it to a float. The partial sample, channel count and sums live
 * in the converter, so a block may end anywhere and the next call carries on from there.
 */
#include "WavFormat.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace grisp {

namespace {

enum : uint16_t {
    FormatPcm = 1,
    FormatALaw = 6,
    FormatMuLaw = 7,
    FormatFloat = 3,
    FormatExtensible = 0xFFFE,
};

// G.711 expansions to 16-bit linear.
int32_t expandMuLaw(uint8_t code)
{
    const int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

int32_t expandALaw(uint8_t code)
{
    // A-law has alternate bits inverted, and a set sign bit means positive. No code gives 0: 0xD5
    // expands to 8 and 0x55 to -8.
    const int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    return (a & 0x80) ? t : -t;
}

int64_t floorDivide(int64_t a, int64_t b)
{
    // Division in C++ truncates toward zero, so a negative inexact quotient is lowered by one: -3
    // / 2 gives -1, corrected to -2. b must be positive.
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

} // namespace

std::optional<SampleFormat> SampleFormat::fromFormatChunk(const uint8_t* chunk, int size)
{
    if (size < 16) return std::nullopt;
    uint16_t tag = platform::get16(chunk);
    const int channels = platform::get16(chunk + 2);
    const int bits = platform::get16(chunk + 14);
    // The finishers divide by the channel count, so zero must not get through.
    if (channels == 0) return std::nullopt;
    if (tag == FormatExtensible) {
        // The subformat's tag occupies bytes 24 and 25. It replaces the outer tag, so the bit
        // depth checks below apply to it as well.
        if (size < 26) return std::nullopt;
        tag = platform::get16(chunk + 24);
        if (tag != FormatPcm && tag != FormatFloat && tag != FormatMuLaw && tag != FormatALaw) return std::nullopt;
    }
    SampleFormat format;
    format.channels = channels;
    // The rate is passed on unchecked, even 0; writeVox applies the limits.
    format.rate = platform::get32(chunk + 4);
    switch (tag) {
    case FormatPcm:
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
        format.coding = Coding::Pcm;
        format.bytesPerSample = bits / 8;
        return format;
    case FormatFloat:
        if (bits != 32 && bits != 64) return std::nullopt;
        format.coding = Coding::Float;
        format.bytesPerSample = bits / 8;
        return format;
    case FormatMuLaw:
    case FormatALaw:
        if (bits != 8) return std::nullopt;
        format.coding = tag == FormatMuLaw ? Coding::MuLaw : Coding::ALaw;
        format.bytesPerSample = 1;
        return format;
    default:
        return std::nullopt;
    }
}

SampleConverter::SampleConverter(const SampleFormat& format, int bits)
    : format_(format), bits_(bits),
      sourceBits_(format.coding == SampleFormat::Coding::Pcm ? 8 * format.bytesPerSample : 16)
{
}

uint16_t SampleConverter::quantise(float value, int bits)
{
    const float half = static_cast<float>(1 << (bits - 1));
    // Full scale needs the clamp: at 8 bits, 1.0 reaches 256 and is held to 255, while 0 gives 128
    // and -1.0 gives 0.
    const float level = std::floor(value * half + 0.5f) + half;
    return static_cast<uint16_t>(std::clamp(level, 0.0f, 2 * half - 1));
}

// The frame's mean at the converter's resolution, rounded to nearest: the sum of the channels'
// signed samples of sourceBits_ bits, divided by the channels and scaled in one division.
uint16_t SampleConverter::finishFrame()
{
    const int channels = format_.channels;
    channel_ = 0;
    const int32_t middle = 1 << (bits_ - 1);
    const int32_t top = 2 * middle - 1;
    if (format_.coding == SampleFormat::Coding::Float) {
        const double mean = floatSum_ / channels;
        floatSum_ = 0;
        // std::clamp would let a NaN through to the integer cast, so such a frame becomes silence.
        if (std::isnan(mean)) return static_cast<uint16_t>(middle);
        const double level = std::floor(mean * middle + 0.5) + middle;
        return static_cast<uint16_t>(std::clamp(level, 0.0, static_cast<double>(top)));
    }
    int64_t numerator = sum_;
    int64_t denominator = channels;
    sum_ = 0;
    if (bits_ >= sourceBits_)
        numerator *= int64_t{1} << (bits_ - sourceBits_);
    else
        denominator <<= sourceBits_ - bits_;
    // Adding half the denominator before flooring rounds to nearest, halves upward. Stereo 16-bit
    // samples 300 and 100 at 8 bits: (800 + 512) / 1024 floors to 1, giving 129. A mono 32767
    // rounds up to 256, hence the clamp.
    const int64_t level = floorDivide(2 * numerator + denominator, 2 * denominator) + middle;
    return static_cast<uint16_t>(std::clamp<int64_t>(level, 0, top));
}

bool SampleConverter::addByte(uint8_t b)
{
    const int bytes = format_.bytesPerSample;
    // Without widening first, the shift would overflow for the upper bytes of a 64-bit float.
    sample_ |= uint64_t(b) << (8 * byteIndex_);
    if (++byteIndex_ < bytes) return false;
    const uint64_t bits = sample_;
    sample_ = 0;
    byteIndex_ = 0;
    switch (format_.coding) {
    case SampleFormat::Coding::Pcm:
        if (bytes == 1) {
            sum_ += static_cast<int64_t>(bits) - 128;
        } else {
            const int shift = 64 - 8 * bytes; // sign-extend from the container's width
            sum_ += static_cast<int64_t>(bits << shift) >> shift;
        }
        break;
    case SampleFormat::Coding::Float:
        if (bytes == 4) {
            const auto narrow = static_cast<uint32_t>(bits);
            float value;
            std::memcpy(&value, &narrow, sizeof value);
            floatSum_ += value;
        } else {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            floatSum_ += value;
        }
        break;
    case SampleFormat::Coding::MuLaw:
        sum_ += expandMuLaw(static_cast<uint8_t>(bits));
        break;
    case SampleFormat::Coding::ALaw:
        sum_ += expandALaw(static_cast<uint8_t>(bits));
        break;
    }
    // After true, the caller must finish the frame before adding another byte: only the finishers
    // reset channel_ and the sum.
    return ++channel_ == format_.channels;
}

int SampleConverter::convert(const uint8_t* input, int count, uint16_t* output)
{
    if (count <= 0) return 0;
    if (format_.eightBitMono()) {
        // The data are the samples (the two buffers never overlap, which lets the loop vectorise).
        const uint8_t* __restrict in = input;
        uint16_t* __restrict out = output;
        if (bits_ == 12)
            for (int i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(in[i] * 16);
        else
            for (int i = 0; i < count; ++i) out[i] = in[i];
        return count;
    }
    int produced = 0;
    for (int i = 0; i < count; ++i)
        if (addByte(input[i])) output[produced++] = finishFrame();
    return produced;
}

float SampleConverter::finishFloatFrame()
{
    const int channels = format_.channels;
    channel_ = 0;
    if (format_.coding == SampleFormat::Coding::Float) {
        const double mean = floatSum_ / channels;
        floatSum_ = 0;
        if (std::isnan(mean)) return 0;
        return static_cast<float>(std::clamp(mean, -1.0, 1.0));
    }
    // The exact mean: no rounding before the filter.
    const double mean = static_cast<double>(sum_) / channels;
    sum_ = 0;
    // Scales by the source's half range, so a 16-bit mean of 16384 becomes 0.5. Integer input
    // cannot leave -1 to 1 and needs no clamp, unlike float input.
    return static_cast<float>(std::ldexp(mean, 1 - sourceBits_));
}

int SampleConverter::mix(const uint8_t* input, int count, float* output)
{
    int produced = 0;
    for (int i = 0; i < count; ++i)
        if (addByte(input[i])) output[produced++] = finishFloatFrame();
    return produced;
}

} // namespace grisp
