#include "ClassifyCommand.h"

#include "ByteFile.h"
#include "ConsoleMessages.h"
#include "Options.h"
#include "TGrisper.h"

#include <cstdio>

namespace cli {

int ClassifyCommand::run(const QStringList& arguments)
{
    const QStringList files = parseOptions(arguments, {}, [](const QString&, const QString&) {});
    if (files.isEmpty()) throw UsageError("no file");
    TGrisper grisper;
    int status = 0;
    // A failing file is reported and the others are still guessed.
    for (const QString& file : files) {
        try {
            playmodes kind = VT_ADPCM;
            const char* text = !grisper.Classify(file, kind) ? "RIFF" : (kind == VT_PCM ? "PCM" : "ADPCM");
            std::printf("%s: %s\n", file.toLocal8Bit().constData(), text);
        } catch (const EInOutError& error) {
            ConsoleMessages::report(file + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
            status = 1;
        }
    }
    return status;
}

} // namespace cli
