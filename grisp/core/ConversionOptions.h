// What a conversion is asked to do beyond its two files. The defaults are the conversions as the
// window's components make them: 8-bit WAV from ADPCM and PCM, 16-bit from the other codings,
// Dialogic's reconstruction, the WAV's own rate kept.
#pragma once

#include "Adpcm.h"
#include "VoxKind.h"

#include <cstdint>

namespace grisp {

// The reconstruction a VOX file is decoded with; Auto decodes the guess's excerpt of the file
// (its start and stretches spread over the rest) both ways and picks the one whose level stays
// steady (ChooseVariant).
enum class VariantChoice : uint8_t { Dialogic, Rounded, Auto };

struct VoxToWavOptions {
    int32_t rate = 8000;                             // the WAV's sample rate
    VoxKind kind = VoxKind::Guess;                   // how the VOX bytes are taken
    int bits = 0;                                    // 8 or 16 bits per WAV sample; 0: the coding's own
                                                     // (8 for ADPCM and PCM, else 16)
    VariantChoice variant = VariantChoice::Dialogic; // ADPCM reconstruction
    int decoderThreads = 0;                          // threads of the parallel decoder; 0: this machine's
    // Data beyond this many bytes make the WAV an RF64 file; 0: as many as a RIFF WAV's sizes hold.
    // Lowered only to try RF64 output on small files.
    uint64_t mostRiffData = 0;
};

struct WavToVoxOptions {
    VoxKind coding = VoxKind::Adpcm;                 // what the VOX file holds (not Guess)
    bool raw = false;                                // store raw 8-bit PCM instead of ADPCM
    AdpcmVariant variant = AdpcmVariant::Dialogic;   // ADPCM reconstruction the codes are made for
    int32_t rate = 0;                                // resample to this rate; 0: see otherRatesTo
    int32_t otherRatesTo = 8000;                     // with rate 0, where a WAV at neither 6000 nor 8000 goes
                                                     // (0: it keeps its rate)
    int encoderThreads = 0;                          // threads of the parallel encoder; 0: this machine's
};

} // namespace grisp
