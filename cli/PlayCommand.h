// grisp play [-m adpcm|pcm|auto] [-r RATE] [-d N] VOX: plays a VOX file and returns once the
// device has played all of it.
#pragma once

#include "Command.h"

namespace cli {

class PlayCommand : public Command {
public:
    QString name() const override { return QStringLiteral("play"); }
    QString synopsis() const override { return QStringLiteral("play [-m adpcm|pcm|auto] [-r RATE] [-d N] VOX"); }
    int run(const QStringList& arguments) override;
};

} // namespace cli
