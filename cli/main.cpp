// grisp: the command-line companion of the VOX tool, on the same components as the window.
#include "Application.h"
#include "CommandTable.h"
#include "ConsoleMessages.h"
#include "SoundExit.h"

int main(int argc, char** argv)
{
    // The application object gives commands that need it an event loop whose handlers are guarded.
    platform::ConsoleApplication application(argc, argv);
    cli::ConsoleMessages::install();
    cli::CommandTable table;
    cli::registerCommands(table);
    // After a sound command the exit-time destructors are skipped (SoundExit.h).
    return platform::leaveAfterSound(table.run(QCoreApplication::arguments().mid(1)));
}
