// grisp record [--raw] [-r RATE] [-d N] [-t SECONDS] VOX: records into a VOX file until the
// time is up or a signal asks it to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT), then stops the
// device and closes the file.
#pragma once

#include "Command.h"
#include "SoundCommandLines.h"

namespace cli {

class RecordCommand : public Command {
public:
    std::string name() const override { return RecordLine.name; }
    std::string synopsis() const override { return RecordLine.synopsis; }
    std::string details() const override { return RecordLine.details; }
    int run(const Arguments& arguments) override;
};

} // namespace cli
