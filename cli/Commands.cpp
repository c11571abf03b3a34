// The program's commands, in the order of the usage text. A new command is one line here.
#include "ClassifyCommand.h"
#include "CommandTable.h"
#include "VoxToWavCommand.h"
#include "WavToVoxCommand.h"

namespace cli {

void registerCommands(CommandTable& table)
{
    table.add(std::make_unique<ClassifyCommand>());
    table.add(std::make_unique<VoxToWavCommand>());
    table.add(std::make_unique<WavToVoxCommand>());
}

} // namespace cli
