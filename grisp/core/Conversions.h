// The two whole-file conversions. Each call has its own buffers and codec state, so conversions
// may run side by side on several threads, and closes every file it opens on every path. An input
// problem is returned with its fixed message, a file error as the I/O error it was; an output
// that is the input itself is refused before anything is created. A regular-file output is
// written beside its target and renamed over it only when whole (OutputFile).
#pragma once

#include "ConversionOptions.h"
#include "Result.h"

#include <cstdint>
#include <string>

namespace grisp {

// The name that stands for standard input as an input and standard output as an output.
inline constexpr const char* StandardStream = "-";

// Writes the VOX file vox, taken as options.kind (guessed per file for VoxKind::Guess), to wav as
// mono PCM at options.rate samples per second. A regular-file output replaces the target only
// when whole. Bytes at the end that hold no whole sample or GSM frame are left out with a
// warning; so is the rest of a GSM file from a frame that is not GSM 06.10 on (a file whose
// first frame is not is refused).
Result convertVoxToWav(const std::string& vox, const std::string& wav, const VoxToWavOptions& options);

// Writes the sample data of the WAV file wav to vox in options.coding: ADPCM (raw 8-bit PCM with
// options.raw), 8-bit PCM, mu-law, A-law, 16-bit linear or GSM 06.10.
Result convertWavToVox(const std::string& wav, const std::string& vox, const WavToVoxOptions& options = {});

} // namespace grisp
