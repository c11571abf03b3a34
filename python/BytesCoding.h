// The guess, decoding and coding of data held in memory, through the conversion core's own file
// conversions on a private scratch folder: the samples and bytes are exactly those the command
// line's vox2wav -b 16 and wav2vox write, for every kind the core takes, with its refusals in its
// words. A failure's Result names no file (the data came from memory), except where it is about
// the scratch folder: it then names the folder the scratch is made in.
#pragma once

#include "ClassifyVox.h"
#include "ConversionOptions.h"
#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grisp::python {

// The guess classify makes of a file holding these bytes.
Result guessBytes(const uint8_t* data, size_t size, VoxGuess& guess);

// The 16-bit samples vox2wav -b 16 writes for a VOX file holding these bytes, taken as options say
// (options.bits and options.rate are not used: the samples are 16 bits, whatever the rate).
Result decodeBytes(const uint8_t* data, size_t size, VoxToWavOptions options, std::vector<int16_t>& samples);

// The bytes wav2vox writes for a 16-bit mono WAV of these samples at 8000 per second (a VOX rate,
// so nothing is resampled).
Result encodeSamples(const int16_t* samples, size_t count, const WavToVoxOptions& options,
                     std::vector<uint8_t>& bytes);

} // namespace grisp::python
