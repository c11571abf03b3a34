// The text of a sound command whose device did not open: "no audio output device" (or input),
// with the device's number when one was asked for by number.
#pragma once

#include "EnhWaveTypes.h"

#include <string>

namespace grisp {

inline std::string noDeviceText(bool output, TEWDev device)
{
    std::string text = output ? "no audio output device" : "no audio input device";
    if (device != wvMapper) text += " " + std::to_string(int(device) - int(wvDevice0));
    return text;
}

} // namespace grisp
