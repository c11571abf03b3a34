#include "ClassifyCommand.h"

#include "ClassifyVox.h"
#include "ConsoleMessages.h"
#include "FileNames.h"
#include "Options.h"

#include <cstdio>

namespace cli {

int ClassifyCommand::run(const QStringList& arguments)
{
    const QStringList files = parseOptions(arguments, {}, [](const QString&, const QString&) {});
    if (files.isEmpty()) throw UsageError("no file");
    int status = 0;
    // A failing file is reported and the others are still guessed.
    for (const QString& file : files) {
        grisp::VoxGuess guess = grisp::VoxGuess::Adpcm;
        const std::string name = fileNameBytes(file);
        const grisp::Result result = grisp::classifyVox(name, guess);
        if (!result) {
            status = ConsoleMessages::status(result);
            continue;
        }
        const char* text = guess == grisp::VoxGuess::Riff ? "RIFF" : (guess == grisp::VoxGuess::Pcm ? "PCM" : "ADPCM");
        std::printf("%s: %s\n", name.c_str(), text);
    }
    return status;
}

} // namespace cli
