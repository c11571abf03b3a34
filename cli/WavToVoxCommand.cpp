#include "WavToVoxCommand.h"

#include "ConsoleMessages.h"
#include "Conversions.h"
#include "FileNames.h"
#include "Options.h"

namespace cli {

int WavToVoxCommand::run(const QStringList& arguments)
{
    const QStringList files = parseOptions(arguments, {}, [](const QString&, const QString&) {});
    if (files.isEmpty() || files.size() > 2) throw UsageError("wrong operands");
    const QString vox = files.size() == 2 ? files[1] : ChangeFileExt(files[0], QStringLiteral(".vox"));
    return ConsoleMessages::status(grisp::convertWavToVox(fileNameBytes(files[0]), fileNameBytes(vox)));
}

} // namespace cli
