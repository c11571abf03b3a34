// grisp play [-m adpcm|pcm|auto] [-r RATE] [-d N] VOX: plays a VOX file and returns once the
// device has played all of it.
#pragma once

#include "Command.h"
#include "SoundCommandLines.h"

namespace cli {

class PlayCommand : public Command {
public:
    std::string name() const override { return PlayLine.name; }
    std::string synopsis() const override { return PlayLine.synopsis; }
    std::string details() const override { return PlayLine.details; }
    int run(const Arguments& arguments) override;
};

} // namespace cli
