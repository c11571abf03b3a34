// The sinks and sources of the sound server as the wave calls number them, and its defaults.
//
// Kept by PulseConnection from the server's own answers and change events: device N of a
// direction is entry N, in the order the server lists them (monitor sources included).
#pragma once

#include "WaveAudio.h"

#include <string>
#include <vector>

namespace platform {

struct PulseDevice {
    std::string name;         // the server's name, to connect a stream to
    std::string description;  // what the user is shown
    uint32_t index = 0;       // the server's index, for its change events
};

struct PulseDeviceList {
    std::vector<PulseDevice> sinks;
    std::vector<PulseDevice> sources;
    std::string defaultSink;
    std::string defaultSource;

    const std::vector<PulseDevice>& of(Direction direction) const
    {
        return direction == Direction::Output ? sinks : sources;
    }
    const std::string& defaultOf(Direction direction) const
    {
        return direction == Direction::Output ? defaultSink : defaultSource;
    }
    bool lists(Direction direction, const std::string& name) const
    {
        for (const PulseDevice& device : of(direction))
            if (device.name == name)
                return true;
        return false;
    }
};

} // namespace platform
