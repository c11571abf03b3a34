/*
 * Guesses the kind of each named file and prints one line for it on standard output. run() passes
 * the operands one by one to grisp::classifyVox, turns a successful guess into its word with
 * guessWord(), and leaves a failed result to ConsoleMessages, which writes it to standard error.
 */
#include "ClassifyCommand.h"

#include "ClassifyVox.h"
#include "ConsoleMessages.h"
#include "Options.h"

#include <cstdio>

namespace cli {

std::string ClassifyCommand::details() const
{
    return "Prints FILE: KIND for each file, the guess -m auto uses: ADPCM, PCM, ULAW, ALAW, SLN, GSM,\n"
           "RIFF (a WAV file) or UNKNOWN (bytes of no known kind). - reads standard input.\n";
}

namespace {

// The word classify prints for a guess.
const char* guessWord(grisp::VoxGuess guess)
{
    switch (guess) {
    case grisp::VoxGuess::Adpcm: return "ADPCM";
    case grisp::VoxGuess::Pcm: return "PCM";
    case grisp::VoxGuess::Riff: return "RIFF";
    case grisp::VoxGuess::Ulaw: return "ULAW";
    case grisp::VoxGuess::Alaw: return "ALAW";
    case grisp::VoxGuess::Sln: return "SLN";
    case grisp::VoxGuess::Gsm: return "GSM";
    // Leaves the switch for the shared return, which also answers a value that matches no case.
    case grisp::VoxGuess::Unknown: break;
    }
    return "UNKNOWN";
}

} // namespace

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
            // A later success does not reset this, so one failed file among ten still gives exit
            // status 1.
            status = ConsoleMessages::status(result);
            continue;
        }
        std::printf("%s: %s\n", file.c_str(), guessWord(guess));
    }
    return status;
}

} // namespace cli
