#pragma once

#include <cstdint>

// How a VOX file's bytes are taken: as 4-bit ADPCM, as 8-bit unsigned PCM, or guessed per file.
enum playmodes : uint8_t { VT_ADPCM = 0, VT_PCM = 1, VT_EURISTIC = 2 };
