// Reading the options and operands of the commands, on the argument bytes; shared by the
// conversion commands and the sound commands so that an option means and says the same in both.
#pragma once

#include "ConversionOptions.h"
#include "VoxKind.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// One option of a command, by the name its handler sees: a letter ("-m"), which also has its
// long name (--mode, from longOptionName), or a long name alone ("--variant"); with a value or
// as a flag alone.
struct OptionRule {
    std::string flag;
    bool takesValue;
};

// The long name of a one-letter option, the same in every command: -r --rate, -m --mode,
// -b --bits, -e --encoding, -o --output, -j --jobs, -d --device, -t --time, -q --quiet,
// -v --verbose. The flag itself for a long one ("--variant").
std::string longOptionName(const std::string& flag);

// Splits arguments into options and operands as GNU getopt_long does: options and operands in
// any order, "-" an operand, "--" the end of the options; "-madpcm" and "-m adpcm", "--mode
// adpcm" and "--mode=adpcm", one-letter flags together ("-qv"), and a long name shortened to
// any start that names one option alone ("--var"). Each option goes to handle under its
// OptionRule's flag with its value; a value missing at the end goes as "" (so the option's own parser says
// what it wants). An unknown option, a shortened name that fits several, and a value given to a
// flag are UsageErrors, an unknown long one naming the nearest ("did you mean --rate?").
// Returns the operands in order.
std::vector<std::string> parseOptions(const std::vector<std::string>& arguments, const std::vector<OptionRule>& options,
                                      const std::function<void(const std::string& flag, const std::string& value)>& handle);

// -q/--quiet and -v/--verbose of the commands that convert files; takeNoteOption() sets them in
// ConsoleMessages, false for any other flag.
inline const std::vector<OptionRule> NoteOptions{{"-q", false}, {"-v", false}};
bool takeNoteOption(const std::string& flag);

// The whole number value with no sign, from least to most; otherwise a UsageError
// "FLAG wants a whole number from LEAST to MOST".
int parseWholeNumber(const std::string& flag, const std::string& value, int least, int most);

// -r: a sample rate from 1000 to 48000.
inline constexpr int LeastRate = 1000, MostRate = 48000;
int32_t parseRate(const std::string& value);
// -m: a coding's name ("adpcm", "pcm", "ulaw", "alaw", "sln", "gsm") or "auto" (the guess).
grisp::VoxKind parseMode(const std::string& value);
// -e: a coding's name.
grisp::VoxKind parseCoding(const std::string& value);
// -b: 8 or 16.
int parseBits(const std::string& value);
// --variant for decoding: dialogic, rounded or auto.
grisp::VariantChoice parseDecodeVariant(const std::string& value);
// --variant for encoding: dialogic or rounded.
AdpcmVariant parseEncodeVariant(const std::string& value);
// -j: how many files at once.
inline constexpr int MostJobs = 256;
int parseJobs(const std::string& value);

} // namespace cli
