// The sample side of WAV files: the format a format chunk declares, and the mixing of the data
// into 8-bit unsigned mono samples.
//
// Taken: PCM of 8, 16, 24 or 32 bits (8 bits unsigned, wider signed little-endian), IEEE float
// of 32 or 64 bits, 8-bit mu-law and A-law (expanded to 16-bit linear), and the extensible
// format when its subformat is one of these; any number of channels. The channels of a frame
// are averaged. Data arrive in blocks that may cut a frame anywhere: the converter keeps the
// unfinished frame and completes it with the next block, so its memory does not depend on the
// frame size.
#pragma once

#include <cstdint>
#include <optional>

namespace grisp {

struct SampleFormat {
    enum class Coding { Pcm, Float, MuLaw, ALaw };
    Coding coding = Coding::Pcm;
    int bytesPerSample = 1; // container size of one channel's sample
    int channels = 1;

    // The format a format chunk declares, from the first size bytes of it (at most 40 are
    // kept); nothing when the format is not one the converter takes.
    static std::optional<SampleFormat> fromFormatChunk(const uint8_t* chunk, int size);
};

class SampleConverter {
public:
    explicit SampleConverter(const SampleFormat& format);

    // Converts count input bytes; writes one output sample per frame completed and returns how
    // many. A block of count bytes never completes more than count frames.
    int convert(const uint8_t* input, int count, uint8_t* output);

private:
    uint8_t finishFrame();

    SampleFormat format_;
    bool copy_;           // 8-bit mono PCM: the data are the samples
    uint64_t bits_ = 0;   // bytes of the sample being assembled
    int byteIndex_ = 0;   // bytes of it seen so far
    int channel_ = 0;     // channels of the frame seen so far
    int64_t sum_ = 0;     // integer codings: sum of the frame's channels
    double floatSum_ = 0; // float coding
};

} // namespace grisp
