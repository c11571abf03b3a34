// grisp vox2wav: writes VOX files as mono WAV files, each beside its input or where -o says.
#pragma once

#include "Command.h"

namespace cli {

class VoxToWavCommand : public Command {
public:
    std::string name() const override { return "vox2wav"; }
    std::string synopsis() const override
    {
        return "vox2wav [-m adpcm|pcm|ulaw|alaw|sln|gsm|auto] [-r RATE] [-b 8|16] [--variant dialogic|rounded|auto] [-j N] [-o OUT] [-q] [-v] VOX...";
    }
    std::string details() const override;
    int run(const Arguments& arguments) override;
};

} // namespace cli
