// grisp devices: lists the output and input devices with the numbers -d takes.
#pragma once

#include "Command.h"
#include "SoundCommandLines.h"

namespace cli {

class DevicesCommand : public Command {
public:
    std::string name() const override { return DevicesLine.name; }
    std::string synopsis() const override { return DevicesLine.synopsis; }
    std::string details() const override { return DevicesLine.details; }
    int run(const Arguments& arguments) override;
};

} // namespace cli
