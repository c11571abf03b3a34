// grisp wav2vox: writes the samples of WAV files as ADPCM VOX files, each beside its input or
// where -o says.
#pragma once

#include "Command.h"

namespace cli {

class WavToVoxCommand : public Command {
public:
    std::string name() const override { return "wav2vox"; }
    std::string synopsis() const override { return "wav2vox [-e adpcm|pcm|ulaw|alaw|sln|gsm] [-r RATE] [--variant dialogic|rounded] [-j N] [-o OUT] [-q] [-v] WAV..."; }
    std::string details() const override;
    int run(const Arguments& arguments) override;
};

} // namespace cli
