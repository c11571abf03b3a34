/*
 * Checks the rate, device and file operand that the sound commands share, throwing UsageError for
 * a bad device or operand count.
 */
#include "DeviceOption.h"

#include "FileNameText.h"

namespace cli {

TEWDev parseDevice(const std::string& value)
{
    if (value.size() != 1 || value[0] < '0' || value[0] > '9') throw UsageError("-d wants a device number from 0 to 9");
    // "3" becomes wvDevice0 + 3, which relies on the ten device enumerators having consecutive
    // values.
    return static_cast<TEWDev>(wvDevice0 + (value[0] - '0'));
}

std::vector<OptionRule> DeviceOptions::rules()
{
    return {{"-r", true}, {"-d", true}};
}

bool DeviceOptions::take(const std::string& flag, const std::string& value)
{
    if (flag == "-r") rate = parseRate(value);
    else if (flag == "-d") device = parseDevice(value);
    else return false;
    return true;
}

QString singleOperand(const std::vector<std::string>& operands)
{
    if (operands.empty()) throw UsageError("no file given");
    if (operands.size() > 1) throw UsageError("one file at a time");
    return fileNameText(operands[0]);
}

} // namespace cli
