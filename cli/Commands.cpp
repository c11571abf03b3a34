// The program's commands, in the order of the usage text. A new command is one line here.
#include "ClassifyCommand.h"
#include "CommandTable.h"
#include "DevicesCommand.h"
#include "PlayCommand.h"
#include "RecordCommand.h"
#include "VoxToWavCommand.h"
#include "WavToVoxCommand.h"

namespace cli {

void registerCommands(CommandTable& table)
{
    table.add(std::make_unique<ClassifyCommand>());
    table.add(std::make_unique<VoxToWavCommand>());
    table.add(std::make_unique<WavToVoxCommand>());
    table.add(std::make_unique<PlayCommand>());
    table.add(std::make_unique<RecordCommand>());
    table.add(std::make_unique<DevicesCommand>());
}

} // namespace cli
