#include "VoxToWavCommand.h"

#include "ConsoleMessages.h"
#include "Conversions.h"
#include "FileNames.h"
#include "Options.h"

namespace cli {

int VoxToWavCommand::run(const QStringList& arguments)
{
    playmodes mode = VT_EURISTIC;
    int32_t rate = 8000;
    const QStringList files = parseOptions(arguments, {{QStringLiteral("-m"), true}, {QStringLiteral("-r"), true}},
                                           [&](const QString& flag, const QString& value) {
                                               if (flag == QLatin1String("-m")) mode = parseMode(value);
                                               else rate = parseRate(value);
                                           });
    if (files.isEmpty() || files.size() > 2) throw UsageError("wrong operands");
    const QString wav = files.size() == 2 ? files[1] : ChangeFileExt(files[0], QStringLiteral(".wav"));
    grisp::VoxToWavOptions options;
    options.rate = rate;
    options.kind = static_cast<grisp::VoxKind>(mode);
    return ConsoleMessages::status(grisp::convertVoxToWav(fileNameBytes(files[0]), fileNameBytes(wav), options));
}

} // namespace cli
