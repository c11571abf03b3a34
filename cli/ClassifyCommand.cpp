/*
 * Guesses the kind of each named file in turn and prints one line per file, while failures go
 * through ConsoleMessages, which also supplies the exit status.
 */
#include "ClassifyCommand.h"

#include "ClassifyVox.h"
#include "ConsoleMessages.h"
#include "Options.h"

#include <cstdio>

namespace cli {

std::string ClassifyCommand::details() const
{
    return "Prints FILE: ADPCM, PCM or RIFF for each file.\n";
}

int ClassifyCommand::run(const Arguments& arguments)
{
    const Arguments files = parseOptions(arguments, {}, [](const std::string&, const std::string&) {});
    if (files.empty()) throw UsageError("classify wants at least one file");
    int status = 0;
    // A failing file is reported and the others are still guessed.
    for (const std::string& file : files) {
        grisp::VoxGuess guess = grisp::VoxGuess::Adpcm;
        const grisp::Result result = grisp::classifyVox(file, guess);
        if (!result) {
            // This also writes the message. A later success does not reset the status, so one
            // failing file is enough to make the command fail.
            status = ConsoleMessages::status(result);
            continue;
        }
        const char* text = guess == grisp::VoxGuess::Riff ? "RIFF" : (guess == grisp::VoxGuess::Pcm ? "PCM" : "ADPCM");
        std::printf("%s: %s\n", file.c_str(), text);
    }
    return status;
}

} // namespace cli
