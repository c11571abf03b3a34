// Reading the options and operands that several commands share.
#pragma once

#include "playmodes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace cli {

// Splits arguments into options and operands. Each option of the command is given with
// whether it takes a value; handle receives it with its value. "--" ends the options. An
// unknown option or a missing value is a UsageError. Returns the operands in order.
struct OptionSpec {
    QString flag;    // e.g. "-m"
    bool takesValue; // "-m adpcm" or "-madpcm"
};
QStringList parseOptions(const QStringList& arguments, const std::vector<OptionSpec>& options,
                         const std::function<void(const QString& flag, const QString& value)>& handle);

// The program's arguments, decoded so that no byte is lost: valid UTF-8 as text, any other byte b
// as the lone code unit 0xDC00 + b, which fileNameBytes() (FileNames.h) turns back into b. So a file name that is
// not valid UTF-8 reaches the system calls as the bytes the user gave.
QStringList argumentsOf(int argc, char** argv);

// "adpcm", "pcm" or "auto" (the guess); otherwise a UsageError.
playmodes parseMode(const QString& value);
// A positive decimal rate that fits 32 bits; otherwise a UsageError.
int32_t parseRate(const QString& value);

} // namespace cli
