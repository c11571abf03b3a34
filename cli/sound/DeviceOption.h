// The options play and record share: -r RATE and -d N (a device number as "grisp devices"
// lists it), applied to the wave component the command opens.
#pragma once

#include "Command.h"
#include "EnhWave.h"
#include "Options.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace cli {

// "0" to "9" select that device of the system's list; anything else is a UsageError.
TEWDev parseDevice(const std::string& value);

struct DeviceOptions {
    int32_t rate = 8000;
    TEWDev device = wvMapper;

    // The option rules of -r and -d, for parseOptions.
    static std::vector<OptionRule> rules();
    // Takes -r or -d with its value; false for any other flag.
    bool take(const std::string& flag, const std::string& value);
    // Sets the rate and the device of a wave component (in or out) before it opens.
    template <class WaveComponent> void applyTo(WaveComponent& wave) const
    {
        wave.setSamples(rate);
        wave.setDevice(device);
    }
};

// The one file a sound command works on, as the components take its name; any other number of
// operands is a UsageError.
QString singleOperand(const std::vector<std::string>& operands);

} // namespace cli
