// grisp wav2vox WAV [VOX]: writes the samples of a WAV file as an ADPCM VOX file.
#pragma once

#include "Command.h"

namespace cli {

class WavToVoxCommand : public Command {
public:
    QString name() const override { return QStringLiteral("wav2vox"); }
    QString synopsis() const override { return QStringLiteral("wav2vox WAV [VOX]"); }
    int run(const QStringList& arguments) override;
};

} // namespace cli
