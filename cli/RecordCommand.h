// grisp record [--raw] [-r RATE] [-d N] [-t SECONDS] VOX: records into a VOX file until the
// time is up or SIGINT or SIGTERM arrives, then stops the device and closes the file.
#pragma once

#include "Command.h"

namespace cli {

class RecordCommand : public Command {
public:
    QString name() const override { return QStringLiteral("record"); }
    QString synopsis() const override { return QStringLiteral("record [--raw] [-r RATE] [-d N] [-t SECONDS] VOX"); }
    int run(const QStringList& arguments) override;
};

} // namespace cli
