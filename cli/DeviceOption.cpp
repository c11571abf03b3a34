/*
 * Turns the device and rate options of the sound commands into values, with bad text leaving as a
 * UsageError before a device is touched.
 */
#include "DeviceOption.h"

#include "Command.h"

namespace cli {

TEWDev parseDevice(const QString& value)
{
    if (value.size() != 1 || value[0] < QLatin1Char('0') || value[0] > QLatin1Char('9')) throw UsageError("bad device");
    // The digit is an offset from wvDevice0: "0" gives wvDevice0 itself, "3" the value three above
    // it.
    return static_cast<TEWDev>(wvDevice0 + (value[0].unicode() - '0'));
}

std::vector<OptionSpec> DeviceOptions::specs()
{
    return {{QStringLiteral("-r"), true}, {QStringLiteral("-d"), true}};
}

bool DeviceOptions::take(const QString& flag, const QString& value)
{
    if (flag == QLatin1String("-r")) rate = parseRate(value);
    else if (flag == QLatin1String("-d")) device = parseDevice(value);
    else return false;
    return true;
}

QString singleOperand(const QStringList& operands)
{
    if (operands.size() != 1) throw UsageError("wrong operands");
    return operands[0];
}

} // namespace cli
