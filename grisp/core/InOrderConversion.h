// WAV to VOX reading the data in order, a block at a time, from a file or a pipe: each block's
// frames are mixed to mono samples of the sink's resolution, or, where the rate changes, mixed to
// float, resampled and rounded, and handed to the sink. Every read error is about the WAV file.
#pragma once

#include "Resampler.h"
#include "SampleConverter.h"
#include "SampleSink.h"
#include "WavReader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace grisp {

class InOrderConversion {
public:
    // resampler: nullptr when the rate stays.
    InOrderConversion(WavReader& reader, const std::string& wav, int bits, Resampler* resampler);

    // Reads the data to their end into sink, then finishes it; returns the data bytes read.
    int64_t run(SampleSink& sink);

    // Large enough that a block is one read of the file.
    static constexpr int Block = 32 * 1024;

private:
    WavReader& reader_;
    const std::string& wav_;
    const int bits_;
    SampleConverter converter_;
    Resampler* resampler_;
    std::unique_ptr<uint8_t[]> data_;
    std::unique_ptr<float[]> mixed_;
};

} // namespace grisp
