// The file-kind guess: a RIFF file, or VOX data as ADPCM or 8-bit PCM by the first 1024 bytes.
#pragma once

#include "Result.h"
#include "VoxKind.h"

#include <string>

namespace grisp {

// Sets guess for the file at path; a failed open or read is the Result's I/O error (guess is then
// unchanged). Reads into the unit's BlockBuffer.
Result classifyVox(const std::string& path, VoxGuess& guess);

} // namespace grisp
