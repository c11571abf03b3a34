// The file-kind guess: a RIFF file, or VOX data as ADPCM or 8-bit PCM.
//
// The guess judges an excerpt of the file (VoxExcerpt) in 1024-byte windows. A window of which at
// least half are idle bytes (PCM's 0x7F-0x81, ADPCM's 0x08 and 0x88, and 0x00) is quiet. The
// windows that sound are decoded as ADPCM under both reconstructions: real ADPCM sits at the
// predictor's limits 0 and 4095 well under 1% of the time (loud clipped speech about 2%), PCM read
// as ADPCM 8% and more; under 4% is ADPCM, over 6% PCM. A file of quiet windows alone is judged by
// which idle bytes it holds more of, 0x08/0x88 (ADPCM) or 0x7F/0x81 (PCM). Where that leaves it
// open, the neighbour statistic decides: over the first window at a multiple of 64 within the
// first 256 KiB that is less than half 0x00, 0x08, 0x80 and 0x88 (else the first 1024 bytes),
// PCM for a sum of neighbour differences of at most 40000. A file shorter than 1024 bytes is ADPCM.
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
