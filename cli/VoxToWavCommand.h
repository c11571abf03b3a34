// grisp vox2wav [-m adpcm|pcm|auto] [-r RATE] VOX [WAV]: writes a VOX file as an 8-bit mono WAV.
#pragma once

#include "Command.h"

namespace cli {

class VoxToWavCommand : public Command {
public:
    QString name() const override { return QStringLiteral("vox2wav"); }
    QString synopsis() const override { return QStringLiteral("vox2wav [-m adpcm|pcm|auto] [-r RATE] VOX [WAV]"); }
    int run(const QStringList& arguments) override;
};

} // namespace cli
