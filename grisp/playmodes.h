#pragma once

#include <cstdint>

// How a VOX file's bytes are taken: as 4-bit ADPCM, as 8-bit unsigned PCM, guessed per file, or
// as one of the other headerless telephony codings: G.711 mu-law and A-law, 16-bit signed
// little-endian linear, GSM 06.10.
// VT_UNKNOWN is no play mode: the guess's word for bytes of no known kind (text, compressed data,
// random bytes), which Classify reports.
enum playmodes : uint8_t {
    VT_ADPCM = 0,
    VT_PCM = 1,
    VT_EURISTIC = 2,
    VT_ULAW = 3,
    VT_ALAW = 4,
    VT_SLN = 5,
    VT_GSM = 6,
    VT_UNKNOWN = 7
};
