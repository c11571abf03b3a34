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
    if (channels == 0) return std::nullopt;
    if (tag == FormatExtensible) {
        if (size < 26) return std::nullopt;
        tag = platform::get16(chunk + 24);
        if (tag != FormatPcm && tag != FormatFloat && tag != FormatMuLaw && tag != FormatALaw) return std::nullopt;
    }
    SampleFormat format;
    format.channels = channels;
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

SampleConverter::SampleConverter(const SampleFormat& format)
    : format_(format), copy_(format.coding == SampleFormat::Coding::Pcm && format.bytesPerSample == 1
                             && format.channels == 1)
{
}

uint8_t SampleConverter::finishFrame()
{
    const int channels = format_.channels;
    channel_ = 0;
    if (format_.coding == SampleFormat::Coding::Float) {
        const double mean = floatSum_ / channels;
        floatSum_ = 0;
        if (std::isnan(mean)) return 128;
        const double value = std::floor(mean * 128) + 128;
        if (value <= 0) return 0;
        if (value >= 255) return 255;
        return static_cast<uint8_t>(value);
    }
    const int64_t mean = floorDivide(sum_, channels);
    sum_ = 0;
    switch (format_.coding) {
    case SampleFormat::Coding::Pcm:
        if (format_.bytesPerSample == 1) return static_cast<uint8_t>(mean);
        return static_cast<uint8_t>((mean >> (8 * format_.bytesPerSample - 8)) + 128);
    default: // the G.711 codings were expanded to 16 bits
        return static_cast<uint8_t>((mean >> 8) + 128);
    }
}

bool SampleConverter::addByte(uint8_t b)
{
    const int bytes = format_.bytesPerSample;
    bits_ |= uint64_t(b) << (8 * byteIndex_);
    if (++byteIndex_ < bytes) return false;
    const uint64_t bits = bits_;
    bits_ = 0;
    byteIndex_ = 0;
    switch (format_.coding) {
    case SampleFormat::Coding::Pcm:
        if (bytes == 1) {
            sum_ += static_cast<int64_t>(bits);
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
    return ++channel_ == format_.channels;
}

int SampleConverter::convert(const uint8_t* input, int count, uint8_t* output)
{
    if (count <= 0) return 0;
    if (copy_) {
        std::memcpy(output, input, static_cast<size_t>(count));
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
    switch (format_.coding) {
    case SampleFormat::Coding::Pcm:
        if (format_.bytesPerSample == 1) return static_cast<float>((mean - 128) / 128);
        return static_cast<float>(std::ldexp(mean, 1 - 8 * format_.bytesPerSample));
    default: // the G.711 codings were expanded to 16 bits
        return static_cast<float>(mean / 32768);
    }
}

int SampleConverter::mix(const uint8_t* input, int count, float* output)
{
    int produced = 0;
    for (int i = 0; i < count; ++i)
        if (addByte(input[i])) output[produced++] = finishFloatFrame();
    return produced;
}

} // namespace grisp
