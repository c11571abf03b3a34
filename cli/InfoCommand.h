// grisp info [--json] FILE...: what each file holds and how loud it is (FileReport), one line
// per file: readable text, or with --json one JSON object per line (JSON Lines) with the keys
// file, kind, variant, rate, samples, seconds, peak_dbfs, rms_dbfs, dc, clipped, silent, and
// format for a WAV file. A file that fails says so on standard error; the others still go.
#pragma once

#include "Command.h"

namespace cli {

class InfoCommand : public Command {
public:
    std::string name() const override { return "info"; }
    std::string synopsis() const override
    {
        return "info [--json] [-m adpcm|pcm|ulaw|alaw|sln|gsm|auto] [-r RATE] [--variant dialogic|rounded|auto] FILE...";
    }
    std::string details() const override;
    int run(const Arguments& arguments) override;
};

} // namespace cli
