// grisp devices: lists the output and input devices with the numbers -d takes.
#pragma once

#include "Command.h"

namespace cli {

class DevicesCommand : public Command {
public:
    QString name() const override { return QStringLiteral("devices"); }
    QString synopsis() const override { return QStringLiteral("devices"); }
    int run(const QStringList& arguments) override;
};

} // namespace cli
