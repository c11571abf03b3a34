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

// One option of a command: "-m" with a value ("-m adpcm", "-madpcm" for a one-letter flag), or a
// flag alone ("--raw").
struct OptionSpec {
    std::string flag;
    bool takesValue;
};

// Splits arguments into options and operands; "-" is an operand and "--" ends the options. Each
// option goes to handle with its value; a value missing at the end goes as "" (so the option's
// own parser says what it wants). Any other word starting with "-" is "unknown option WORD".
// Returns the operands in order.
std::vector<std::string> parseOptions(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& options,
                                      const std::function<void(const std::string& flag, const std::string& value)>& handle);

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
