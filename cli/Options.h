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

// "adpcm", "pcm" or "auto" (the guess); otherwise a UsageError.
playmodes parseMode(const QString& value);
// A positive decimal rate that fits 32 bits; otherwise a UsageError.
int32_t parseRate(const QString& value);

} // namespace cli
