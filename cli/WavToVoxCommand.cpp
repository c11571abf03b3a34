#include "WavToVoxCommand.h"

#include "FileNames.h"
#include "Options.h"
#include "TGrisper.h"

namespace cli {

int WavToVoxCommand::run(const QStringList& arguments)
{
    const QStringList files = parseOptions(arguments, {}, [](const QString&, const QString&) {});
    if (files.isEmpty() || files.size() > 2) throw UsageError("wrong operands");
    const QString vox = files.size() == 2 ? files[1] : ChangeFileExt(files[0], QStringLiteral(".vox"));
    TGrisper grisper;
    grisper.WavToVox(files[0], vox);
    return 0;
}

} // namespace cli
