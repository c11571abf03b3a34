// The two whole-file conversions of the unit. Both go block by block through the unit's shared
// buffers, each with its own codec state, and close every file they open on every path. An input
// problem is returned with its fixed message, a file error as the I/O error it was; an output
// that is the input itself is refused before anything is created. A regular-file output is
// written beside its target and renamed over it only when whole (OutputFile).
#pragma once

#include "Result.h"
#include "VoxKind.h"

#include <cstdint>
#include <string>

namespace grisp {

// Writes the VOX file vox, taken as kind (guessed per file for VoxKind::Guess), to wav as 8-bit
// mono PCM at rate samples per second. A regular-file output replaces the target only when whole.
Result convertVoxToWav(const std::string& vox, const std::string& wav, int32_t rate, VoxKind kind);

// Writes the sample data of the WAV file wav to vox as ADPCM, or as raw 8-bit PCM when the unit's
// StoreRawPcm is set.
Result convertWavToVox(const std::string& wav, const std::string& vox);

} // namespace grisp
