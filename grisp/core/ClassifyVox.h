// The file-kind guess: a RIFF file, a coding of the six a headerless telephony file may hold
// (ADPCM, 8-bit PCM, mu-law, A-law, 16-bit linear, GSM), or bytes of no known kind.
//
// It judges an excerpt of the file (VoxExcerpt), in this order:
// - a file that begins with "RIFF" is a WAV file; an empty one, or one too short to tell, ADPCM;
// - GSM by its frame mark (GsmSignature);
// - ADPCM when its codes, decoded under either reconstruction, sit at the predictor's limits
//   under 4% of the time in the windows that sound (real ADPCM well under 1%, loud clipped speech
//   about 2%, every other kind read as ADPCM 17% and more);
// - otherwise the reading under which the bytes cost the fewest bits (ReadingCost), each window
//   paying at most what bytes of no kind pay, so a short stretch of other bytes (a beep from
//   another tool) does not outweigh the rest; where even the cheapest reading costs nearly that
//   much (random or compressed bytes), or the bytes are text that no reading codes well, no kind.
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

// The reconstruction ADPCM codes were made for, as --variant auto takes it: the one under which
// the level stays steady (ChooseVariant), or, for codes often at the predictor's limits, the one
// under which they cost fewer bits (ReadingCost).
AdpcmVariant chooseReconstruction(const VoxExcerpt& excerpt);

// Guesses an open file from its start, reading only as far as the rule looks. What was read is
// left in start, so a conversion goes on from there without reading it again (a pipe cannot be
// read twice). For an ADPCM guess, variant (if given) is set to the reconstruction the codes were
// made for (ChooseVariant over the same excerpt), so what plays is what --variant auto converts.
// A read failure throws EInOutError.
VoxGuess guessVox(ByteFile& file, std::vector<uint8_t>& start, AdpcmVariant* variant = nullptr);

// Sets guess (and, for ADPCM, variant if given) for the file at path; a failed open or read is
// the Result's I/O error (guess is then unchanged).
Result classifyVox(const std::string& path, VoxGuess& guess, AdpcmVariant* variant = nullptr);

} // namespace grisp
