// How the core takes a VOX file's bytes, and what the guess sees in a file.
#pragma once

#include <cstdint>

namespace grisp {

// The values are those of TGrisper's playmodes (VT_ADPCM, VT_PCM, VT_EURISTIC, VT_ULAW, VT_ALAW,
// VT_SLN, VT_GSM). Every kind but Guess is a coding a headerless file may hold (VoxCodings.h).
enum class VoxKind : uint8_t { Adpcm = 0, Pcm = 1, Guess = 2, Ulaw = 3, Alaw = 4, Sln = 5, Gsm = 6 };

enum class VoxGuess : uint8_t { Adpcm, Pcm, Riff };

} // namespace grisp
