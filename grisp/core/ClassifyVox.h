// The file-kind guess: a RIFF file, or VOX data as ADPCM or 8-bit PCM.
//
// Digital silence (the bytes 0x00, 0x08, 0x80 and 0x88: ADPCM's smallest steps, PCM's 0x80) looks
// alike in both kinds, so the guess judges the first 1024-byte window, starting at a multiple of
// 64 within the first 256 KiB, that is less than half silence: neighbouring PCM samples differ
// little (a sum of differences of at most 40000), ADPCM codes jump about. When no window
// qualifies the first 1024 bytes are judged. A file shorter than 1024 bytes is ADPCM.
#pragma once

#include "ByteFile.h"
#include "Result.h"
#include "VoxExcerpt.h"
#include "VoxKind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grisp {

// Judges an excerpt of a file.
VoxGuess judgeVox(const VoxExcerpt& excerpt);

// Guesses an open file from its start, reading only as far as the rule looks. What was read is
// left in start, so a conversion goes on from there without reading it again (a pipe cannot be
// read twice). A read failure throws EInOutError.
VoxGuess guessVox(ByteFile& file, std::vector<uint8_t>& start);

// Sets guess for the file at path; a failed open or read is the Result's I/O error (guess is then
// unchanged).
Result classifyVox(const std::string& path, VoxGuess& guess);

} // namespace grisp
