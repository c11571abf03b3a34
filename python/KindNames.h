// The words the module takes and gives for kinds, reconstructions and guesses: those of the
// command line (vox2wav -m, wav2vox -e, --variant, classify's output). The codings are the core's
// table of them (VoxCodings.h), so a coding the core gains is a word here too.
#pragma once

#include "Adpcm.h"
#include "ClassifyVox.h"
#include "ConversionOptions.h"
#include "VoxKind.h"

#include <optional>
#include <string>
#include <vector>

namespace grisp::python {

// How decode and convert_vox_to_wav take the bytes: a coding's name (adpcm, pcm, ulaw ...) or
// auto (the guess).
std::optional<VoxKind> decodeKind(const std::string& name);
// The coding encode and convert_wav_to_vox write: a coding's name.
std::optional<VoxKind> encodeKind(const std::string& name);
std::optional<VariantChoice> decodeVariant(const std::string& name);
std::optional<AdpcmVariant> encodeVariant(const std::string& name);

// The names each of the above takes, in the command line's order.
std::vector<std::string> decodeKindNames();
std::vector<std::string> encodeKindNames();
std::vector<std::string> decodeVariantNames();
std::vector<std::string> encodeVariantNames();
// Names as "a, b or c", for a message.
std::string spelled(const std::vector<std::string>& names);

// The word classify prints for a guess.
const char* guessWord(VoxGuess guess);

} // namespace grisp::python
