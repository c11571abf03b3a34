#include "DeviceOption.h"

#include "Command.h"

namespace cli {

TEWDev parseDevice(const QString& value)
{
    if (value.size() != 1 || value[0] < QLatin1Char('0') || value[0] > QLatin1Char('9')) throw UsageError("bad device");
    return static_cast<TEWDev>(wvDevice0 + (value[0].unicode() - '0'));
}

} // namespace cli
