// The sample side of WAV files: the format a format chunk declares, and the mixing of the data
// into unsigned mono samples of 8, 12 or 16 bits, or into mono float samples for a conversion that
// resamples.
//
// Taken: PCM of 8, 16, 24 or 32 bits (8 bits unsigned, wider signed little-endian), IEEE float
// of 32 or 64 bits, 8-bit mu-law and A-law (expanded to 16-bit linear), and the extensible
// format when its subformat is one of these; any number of channels. The channels of a frame
// are averaged and the mean rounded to the nearest sample of the resolution asked for (halves
// up), so 8-bit mono data give their own bytes at 8 bits and 16 times them at 12. Data arrive
// in blocks that may cut a frame anywhere: the converter keeps the unfinished frame and
// completes it with the next block, so its memory does not depend on the frame size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace grisp {

struct SampleFormat {
    enum class Coding { Pcm, Float, MuLaw, ALaw };
    Coding coding = Coding::Pcm;
    int bytesPerSample = 1; // container size of one channel's sample
    int channels = 1;
    uint32_t rate = 0;      // frames per second as declared; 0 when the chunk leaves it unset

    int frameBytes() const { return bytesPerSample * channels; }
    // 8-bit mono PCM: the data are the 8-bit samples themselves.
    bool eightBitMono() const { return coding == Coding::Pcm && bytesPerSample == 1 && channels == 1; }

    // The format a format chunk declares, from the first size bytes of it (at most 40 are
    // kept); nothing when the format is not one the converter takes.
    static std::optional<SampleFormat> fromFormatChunk(const uint8_t* chunk, int size);
};

class SampleConverter {
public:
    // bits: the resolution of the samples convert() gives, 8, 12 or 16.
    SampleConverter(const SampleFormat& format, int bits);

    // Converts count input bytes; writes one output sample per frame completed and returns how
    // many. A block of count bytes never completes more than count frames.
    int convert(const uint8_t* input, int count, uint16_t* output);
    // Converts whole frames (frames * frameBytes() bytes) into one sample each, as convert()
    // does between the ends of its blocks. Keeps no state, so threads may share a converter.
    void convertFrames(const uint8_t* input, int frames, uint16_t* output) const;
    // The same, writing each frame's mean as a float of full scale 1 (a 16-bit sample s is
    // s / 32768, an 8-bit one (s - 128) / 128), exact for 8- and 16-bit data. Float data are
    // limited to [-1, 1] and NaN becomes silence, so a filter can take them.
    int mix(const uint8_t* input, int count, float* output);
    // A float of full scale 1 (as mix() gives) as the nearest sample of bits bits.
    static uint16_t quantise(float value, int bits);

private:
    // Adds the sample completed by byte b to the frame; true when the frame is then complete.
    bool addByte(uint8_t b);
    uint16_t finishFrame();
    float finishFloatFrame();
    // The frame just completed by addByte, as output of the type of out.
    uint16_t finish(uint16_t*) { return finishFrame(); }
    float finish(float*) { return finishFloatFrame(); }
    uint16_t floatLevel(double sum) const; // float data: the mean of channels summing to sum
    float floatMean(double sum) const;
    // Whole frames at once (see SampleConverter.cpp), between the bytes of frames cut by a block's ends.
    template <typename Out, typename Integer, typename Float>
    int wholeFrames(const uint8_t* input, int count, Out* output, const Integer& integer, const Float& finishFloat);
    template <typename Out, typename Integer, typename Float>
    int dispatch(const uint8_t* input, int frames, Out* output, const Integer& integer, const Float& finishFloat) const;
    template <SampleFormat::Coding Coding, int Bytes>
    int levelFrames(const uint8_t* input, int frames, uint16_t* output) const;
    template <SampleFormat::Coding Coding, int Bytes>
    int mixFrames(const uint8_t* input, int frames, float* output) const;

    // The one rounding of the integer codings: a frame whose channels' signed samples of
    // sourceBits_ bits sum to n becomes floor((2 n up + d) / 2 d) + middle, limited to the range,
    // its mean at the converter's resolution rounded to nearest (halves up); d is the channels
    // times the scale down. As a shift where d is a power of two, else by a division of doubles.
    struct Rounding {
        int64_t up = 1;      // 2^(bits_ - sourceBits_) where the samples widen, else 1
        int64_t divisor = 1; // d
        int shift = -1;      // log2 d where d is a power of two, else -1
        int32_t middle = 0;
        int32_t top = 0;
        // d a power of two; Int holds n * up + d.
        template <typename Int>
        uint16_t shifted(Int sum) const
        {
            const Int round = static_cast<Int>((int64_t{1} << shift) >> 1);
            const Int level = ((sum * static_cast<Int>(up) + round) >> shift) + static_cast<Int>(middle);
            return static_cast<uint16_t>(std::clamp(level, Int{0}, static_cast<Int>(top)));
        }
        // Exact without a division of integers: the sums stay far below 2^52, so the quotient of
        // doubles never rounds across an integer, and truncation gives the floor once a negative
        // fraction is taken down (inside the range the quotient is far below 2^31).
        uint16_t divided(int64_t sum) const
        {
            const double quotient = static_cast<double>(2 * sum * up + divisor) / static_cast<double>(2 * divisor);
            if (!(quotient >= -middle)) return 0;
            if (quotient >= middle) return static_cast<uint16_t>(top);
            int32_t level = static_cast<int32_t>(quotient);
            if (static_cast<double>(level) > quotient) --level;
            return static_cast<uint16_t>(level + middle);
        }
        uint16_t level(int64_t sum) const { return shift >= 0 ? shifted<int64_t>(sum) : divided(sum); }
    };

    SampleFormat format_;
    int bits_;             // resolution of convert()'s samples
    int sourceBits_;       // resolution of the integer codings' samples (the G.711 ones expanded: 16)
    uint64_t sample_ = 0;  // bytes of the sample being assembled
    int byteIndex_ = 0;    // bytes of it seen so far
    int channel_ = 0;      // channels of the frame seen so far
    int64_t sum_ = 0;      // integer codings: sum of the frame's signed samples
    double floatSum_ = 0;  // float coding
    double floatScale_;    // 2^(1 - sourceBits_): full scale 1 for mix()
    Rounding rounding_;
};

} // namespace grisp
