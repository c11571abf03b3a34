// The -d option of play and record: a device number as "grisp devices" lists it.
#pragma once

#include "EnhWave.h"

#include <QString>

namespace cli {

// "0" to "9" select that device of the system's list; anything else is a UsageError.
TEWDev parseDevice(const QString& value);

} // namespace cli
