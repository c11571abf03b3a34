// grisp: the command line of the VOX tool. The conversions and the guess run here on the
// conversion core, a plain C++ program; play, record and devices run in the sound program, which
// replaces this one for them (SoundCommand).
#include "ClassifyCommand.h"
#include "CommandTable.h"
#include "InfoCommand.h"
#include "OutputFile.h"
#include "SoundCommand.h"
#include "VoxToWavCommand.h"
#include "WavToVoxCommand.h"

int main(int argc, char** argv)
{
    const cli::Arguments arguments(argv + 1, argv + argc);
    if (!arguments.empty() && cli::SoundCommand::isSoundCommand(arguments[0]))
        return cli::SoundCommand::execSoundProgram(argv);
    // An interrupted conversion takes its unfinished outputs with it.
    OutputFile::removeOnSignals();
    cli::CommandTable table;
    table.add(std::make_unique<cli::ClassifyCommand>());
    table.add(std::make_unique<cli::InfoCommand>());
    table.add(std::make_unique<cli::VoxToWavCommand>());
    table.add(std::make_unique<cli::WavToVoxCommand>());
    for (const cli::SoundCommandLine& line : cli::SoundCommandLines)
        table.add(std::make_unique<cli::SoundCommand>(line, argv));
    return table.run(arguments);
}
