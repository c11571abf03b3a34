// The codings a headerless telephony file may hold, with the names the command line, the window
// and the Python module give them, the file extensions they go by, and how many samples their
// bytes hold. One table, so every part names a coding alike.
#pragma once

#include "VoxKind.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace grisp {

struct VoxCoding {
    VoxKind kind;
    std::string_view name;                    // the command line's word: adpcm, pcm, ulaw, alaw, sln, gsm
    std::string_view title;                   // the window's Playmode item: Adpcm, Pcm, Mulaw, ...
    std::string_view description;             // in messages: "ADPCM", "mu-law", ...
    std::span<const std::string_view> extensions; // lower case, without the dot; the first is the default
    int wavBits;                              // the bits of the WAV the window writes from it
    int16_t lowest, highest;                  // the decoded scale's ends, as 16-bit samples: the
                                              // sound clips where it reaches them
};

// The six codings, in the order of their kinds' values (Guess is not one).
std::span<const VoxCoding> voxCodings();

// The coding of kind; nothing for VoxKind::Guess.
const VoxCoding* codingOf(VoxKind kind);
// The coding named name (as on the command line, exactly); nothing for another word.
const VoxCoding* codingNamed(std::string_view name);
// Whether extension (without the dot, in any case) is one a file of this coding goes by.
bool hasExtension(const VoxCoding& coding, std::string_view extension);

// How many samples bytes of this kind decode to: whole samples and whole GSM frames only.
uint64_t samplesIn(uint64_t bytes, VoxKind kind);
// The bytes that hold whole samples or frames of this kind, of bytes (the rest is a partial one).
uint64_t wholeBytes(uint64_t bytes, VoxKind kind);

} // namespace grisp
