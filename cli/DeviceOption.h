// The options play and record share: -r RATE and -d N (a device number as "grisp devices"
// lists it), applied to the wave component the command opens.
#pragma once

#include "EnhWave.h"
#include "Options.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace cli {

// "0" to "9" select that device of the system's list; anything else is a UsageError.
TEWDev parseDevice(const QString& value);

struct DeviceOptions {
    int32_t rate = 8000;
    TEWDev device = wvMapper;

    // The option specs of -r and -d, for parseOptions.
    static std::vector<OptionSpec> specs();
    // Takes -r or -d with its value; false for any other flag.
    bool take(const QString& flag, const QString& value);
    // Sets the rate and the device of a wave component (in or out) before it opens.
    template <class WaveComponent> void applyTo(WaveComponent& wave) const
    {
        wave.setSamples(rate);
        wave.setDevice(device);
    }
};

// The one file a sound command works on; any other number of operands is a UsageError.
QString singleOperand(const QStringList& operands);

} // namespace cli
