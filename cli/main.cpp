// grisp: the command-line companion of the VOX tool, on the same components as the window.
#include "Application.h"
#include "CommandTable.h"
#include "ConsoleMessages.h"
#include "Options.h"
#include "OutputFile.h"
#include "SoundExit.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's own diagnostics (a sound server that does not answer, say) are not the program's messages:
// they reach the terminal only when the user asks for them with QT_LOGGING_RULES.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // The application object gives commands that need it an event loop whose handlers are guarded.
    if (!std::getenv("QT_LOGGING_RULES")) qInstallMessageHandler(quietQtMessages);
    // An interrupted conversion takes its unfinished output with it.
    OutputFile::removeOnSignals();
    // Taken before the application object sees argv, byte for byte.
    const QStringList arguments = cli::argumentsOf(argc, argv);
    platform::ConsoleApplication application(argc, argv);
    cli::ConsoleMessages::install();
    cli::CommandTable table;
    cli::registerCommands(table);
    // After a sound command the exit-time destructors are skipped (SoundExit.h).
    return platform::leaveAfterSound(table.run(arguments.mid(1)));
}
