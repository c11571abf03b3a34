// How the core takes a VOX file's bytes, and what the guess sees in a file.
#pragma once

#include <cstdint>

namespace grisp {

// The values are those of TGrisper's playmodes (VT_ADPCM, VT_PCM, VT_EURISTIC, VT_ULAW, VT_ALAW,
// VT_SLN, VT_GSM). Every kind but Guess is a coding a headerless file may hold (VoxCodings.h).
enum class VoxKind : uint8_t { Adpcm = 0, Pcm = 1, Guess = 2, Ulaw = 3, Alaw = 4, Sln = 5, Gsm = 6 };

// What the guess finds: a coding, a WAV file (RIFF), or bytes of no known kind. The first three
// keep the values they always had.
enum class VoxGuess : uint8_t { Adpcm, Pcm, Riff, Ulaw, Alaw, Sln, Gsm, Unknown };

// The kind a guess names; Guess for a RIFF file and for bytes of no known kind.
constexpr VoxKind kindGuessed(VoxGuess guess)
{
    switch (guess) {
    case VoxGuess::Adpcm: return VoxKind::Adpcm;
    case VoxGuess::Pcm: return VoxKind::Pcm;
    case VoxGuess::Ulaw: return VoxKind::Ulaw;
    case VoxGuess::Alaw: return VoxKind::Alaw;
    case VoxGuess::Sln: return VoxKind::Sln;
    case VoxGuess::Gsm: return VoxKind::Gsm;
    default: return VoxKind::Guess;
    }
}

} // namespace grisp
