#include "SampleConverter.h"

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

SampleConverter::SampleConverter(const SampleFormat& format, int bits)
    : format_(format), bits_(bits),
      sourceBits_(format.coding == SampleFormat::Coding::Pcm ? 8 * format.bytesPerSample : 16),
      floatScale_(std::ldexp(1.0, 1 - sourceBits_))
{
    rounding_.up = int64_t{1} << (bits_ >= sourceBits_ ? bits_ - sourceBits_ : 0);
    rounding_.divisor = int64_t{format_.channels} << (sourceBits_ > bits_ ? sourceBits_ - bits_ : 0);
    rounding_.middle = 1 << (bits_ - 1);
    rounding_.top = 2 * rounding_.middle - 1;
    // A shift where the divisor is a power of two (1, 2, 4 ... channels).
    const int64_t d = rounding_.divisor;
    if (format_.channels > 0 && (d & (d - 1)) == 0) {
        rounding_.shift = 0;
        while ((int64_t{1} << rounding_.shift) < d) ++rounding_.shift;
    }
}

uint16_t SampleConverter::quantise(float value, int bits)
{
    // floor(value * half + 0.5) + half, limited to the range: without a call to floor, which
    // the baseline x86-64 instruction set has no instruction for. Exact inside the range, where
    // the float is far below 2^31; a value beyond it (or NaN) takes the nearer end (NaN 0).
    const int half = 1 << (bits - 1);
    const float scaled = value * static_cast<float>(half) + 0.5f;
    if (!(scaled > static_cast<float>(-half) && scaled < static_cast<float>(half)))
        return static_cast<uint16_t>(scaled >= static_cast<float>(half) ? 2 * half - 1 : 0);
    int level = static_cast<int>(scaled);
    if (static_cast<float>(level) > scaled) --level;
    return static_cast<uint16_t>(std::clamp(level + half, 0, 2 * half - 1));
}

// The mean of float channels summing to sum, at the converter's resolution: floor(mean * middle
// + 0.5) + middle, limited to the range, NaN the middle. Without a call to floor, which the
// baseline x86-64 instruction set has no instruction for: a value inside the range is far below
// 2^31, so truncation gives the floor once a negative fraction is taken down.
inline uint16_t SampleConverter::floatLevel(double sum) const
{
    const int32_t middle = 1 << (bits_ - 1);
    const double mean = sum / format_.channels;
    const double scaled = mean * middle + 0.5;
    if (!(scaled >= -middle)) return static_cast<uint16_t>(std::isnan(scaled) ? middle : 0);
    if (scaled >= middle) return static_cast<uint16_t>(2 * middle - 1);
    int32_t level = static_cast<int32_t>(scaled);
    if (static_cast<double>(level) > scaled) --level;
    return static_cast<uint16_t>(level + middle);
}

// A sample of the integer codings as a signed value: 8-bit PCM less 128, wider PCM
// sign-extended from its container, G.711 expanded to 16 bits.
template <SampleFormat::Coding Coding, int Bytes>
inline int32_t signedSample(const uint8_t* p)
{
    if constexpr (Coding == SampleFormat::Coding::MuLaw) return expandMuLaw(p[0]);
    if constexpr (Coding == SampleFormat::Coding::ALaw) return expandALaw(p[0]);
    if constexpr (Bytes == 1) return int32_t{p[0]} - 128;
    if constexpr (Bytes == 2) return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    if constexpr (Bytes == 3)
        return static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24) >> 8;
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// Whole frames of an integer coding: the same sums and the same rounding as frame by frame
// through addByte and finishFrame, in loops the compiler can vectorise.
template <SampleFormat::Coding Coding, int Bytes>
int SampleConverter::levelFrames(const uint8_t* __restrict input, int frames, uint16_t* __restrict output) const
{
    const int channels = format_.channels;
    const int frameBytes = Bytes * channels;
    const Rounding rounding = rounding_;
    if (rounding.shift >= 0 && Bytes <= 2 && channels <= 2) {
        // Sums of at most two 16-bit samples, scaled up by at most 2^4: 32 bits hold them.
        if (channels == 1)
            for (int f = 0; f < frames; ++f)
                output[f] = rounding.shifted<int32_t>(signedSample<Coding, Bytes>(input + f * Bytes));
        else
            for (int f = 0; f < frames; ++f)
                output[f] = rounding.shifted<int32_t>(signedSample<Coding, Bytes>(input + f * frameBytes) +
                                                      signedSample<Coding, Bytes>(input + f * frameBytes + Bytes));
        return frames;
    }
    const auto sumOf = [&](int f) {
        int64_t sum = 0;
        for (int c = 0; c < channels; ++c) sum += signedSample<Coding, Bytes>(input + f * frameBytes + c * Bytes);
        return sum;
    };
    if (rounding.shift >= 0)
        for (int f = 0; f < frames; ++f) output[f] = rounding.shifted<int64_t>(sumOf(f));
    else
        for (int f = 0; f < frames; ++f) output[f] = rounding.divided(sumOf(f));
    return frames;
}

template <SampleFormat::Coding Coding, int Bytes>
int SampleConverter::mixFrames(const uint8_t* __restrict input, int frames, float* __restrict output) const
{
    const int channels = format_.channels;
    const int frameBytes = Bytes * channels;
    const double scale = floatScale_;
    if (channels == 1) {
        for (int f = 0; f < frames; ++f)
            output[f] = static_cast<float>(static_cast<double>(signedSample<Coding, Bytes>(input + f * Bytes)) * scale);
        return frames;
    }
    for (int f = 0; f < frames; ++f) {
        int64_t sum = 0;
        for (int c = 0; c < channels; ++c) sum += signedSample<Coding, Bytes>(input + f * frameBytes + c * Bytes);
        output[f] = static_cast<float>(static_cast<double>(sum) / channels * scale);
    }
    return frames;
}

// Float data, frame by frame as finishFloatFrame takes them.
template <typename Value, typename Out>
int floatFrames(const uint8_t* input, int frames, int channels, Out* output, const auto& finish)
{
    const int frameBytes = static_cast<int>(sizeof(Value)) * channels;
    for (int f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            Value value;
            std::memcpy(&value, input + f * frameBytes + c * static_cast<int>(sizeof(Value)), sizeof value);
            sum += value;
        }
        output[f] = finish(sum);
    }
    return frames;
}

// Whole frames, by coding and width.
template <typename Out, typename Integer, typename Float>
int SampleConverter::dispatch(const uint8_t* at, int frames, Out* out, const Integer& integer,
                              const Float& finishFloat) const
{
    using C = SampleFormat::Coding;
    switch (format_.coding) {
    case C::Pcm:
        switch (format_.bytesPerSample) {
        case 1: return integer.template operator()<C::Pcm, 1>(at, frames, out);
        case 2: return integer.template operator()<C::Pcm, 2>(at, frames, out);
        case 3: return integer.template operator()<C::Pcm, 3>(at, frames, out);
        default: return integer.template operator()<C::Pcm, 4>(at, frames, out);
        }
    case C::MuLaw: return integer.template operator()<C::MuLaw, 1>(at, frames, out);
    case C::ALaw: return integer.template operator()<C::ALaw, 1>(at, frames, out);
    case C::Float:
        if (format_.bytesPerSample == 4) return floatFrames<float>(at, frames, format_.channels, out, finishFloat);
        return floatFrames<double>(at, frames, format_.channels, out, finishFloat);
    }
    return 0;
}

template <typename Out, typename Integer, typename Float>
int SampleConverter::wholeFrames(const uint8_t* input, int count, Out* output, const Integer& integer,
                                 const Float& finishFloat)
{
    // A frame begun in the last block is finished sample by sample; so are the bytes of one left
    // over at the end.
    int produced = 0;
    int i = 0;
    while (i < count && (byteIndex_ != 0 || channel_ != 0))
        if (addByte(input[i++])) output[produced++] = finish(output);
    const int frameBytes = format_.frameBytes();
    const int frames = frameBytes > 0 ? (count - i) / frameBytes : 0;
    if (frames > 0) {
        produced += dispatch(input + i, frames, output + produced, integer, finishFloat);
        i += frames * frameBytes;
    }
    while (i < count)
        if (addByte(input[i++])) output[produced++] = finish(output);
    return produced;
}

// The frame's mean at the converter's resolution, as levelFrames rounds it.
uint16_t SampleConverter::finishFrame()
{
    channel_ = 0;
    if (format_.coding == SampleFormat::Coding::Float) {
        const double sum = floatSum_;
        floatSum_ = 0;
        return floatLevel(sum);
    }
    const int64_t sum = sum_;
    sum_ = 0;
    return rounding_.level(sum);
}

bool SampleConverter::addByte(uint8_t b)
{
    const int bytes = format_.bytesPerSample;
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
    return ++channel_ == format_.channels;
}

int SampleConverter::convert(const uint8_t* input, int count, uint16_t* output)
{
    if (count <= 0) return 0;
    if (format_.eightBitMono()) {
        // Every byte is a whole frame.
        convertFrames(input, count, output);
        return count;
    }
    const auto integer = [this]<SampleFormat::Coding Coding, int Bytes>(const uint8_t* in, int frames,
                                                                         uint16_t* out) {
        return levelFrames<Coding, Bytes>(in, frames, out);
    };
    return wholeFrames(input, count, output, integer, [this](double sum) { return floatLevel(sum); });
}

void SampleConverter::convertFrames(const uint8_t* input, int frames, uint16_t* output) const
{
    if (frames <= 0) return;
    if (format_.eightBitMono()) {
        // The data are the samples (the two buffers never overlap, which lets the loop vectorise).
        const uint8_t* __restrict in = input;
        uint16_t* __restrict out = output;
        if (bits_ == 12)
            for (int i = 0; i < frames; ++i) out[i] = static_cast<uint16_t>(in[i] * 16);
        else if (bits_ == 16)
            for (int i = 0; i < frames; ++i) out[i] = static_cast<uint16_t>(in[i] * 256);
        else
            for (int i = 0; i < frames; ++i) out[i] = in[i];
        return;
    }
    const auto integer = [this]<SampleFormat::Coding Coding, int Bytes>(const uint8_t* in, int n, uint16_t* out) {
        return levelFrames<Coding, Bytes>(in, n, out);
    };
    dispatch(input, frames, output, integer, [this](double sum) { return floatLevel(sum); });
}

float SampleConverter::finishFloatFrame()
{
    const int channels = format_.channels;
    channel_ = 0;
    if (format_.coding == SampleFormat::Coding::Float) {
        const double sum = floatSum_;
        floatSum_ = 0;
        return floatMean(sum);
    }
    // The exact mean: no rounding before the filter. Scaling by a power of two is exact, so
    // the multiplication gives what ldexp gives, without a library call per sample.
    const double mean = static_cast<double>(sum_) / channels;
    sum_ = 0;
    return static_cast<float>(mean * floatScale_);
}


float SampleConverter::floatMean(double sum) const
{
    const double mean = sum / format_.channels;
    if (std::isnan(mean)) return 0;
    return static_cast<float>(std::clamp(mean, -1.0, 1.0));
}

int SampleConverter::mix(const uint8_t* input, int count, float* output)
{
    if (count <= 0) return 0;
    const auto integer = [this]<SampleFormat::Coding Coding, int Bytes>(const uint8_t* in, int frames, float* out) {
        return mixFrames<Coding, Bytes>(in, frames, out);
    };
    return wholeFrames(input, count, output, integer, [this](double sum) { return floatMean(sum); });
}

} // namespace grisp
