// grisp-sound: the commands of grisp that use sound (play, record, devices), on the same
// components as the window. grisp starts it in its own place for those commands.
#include "Application.h"
#include "CommandTable.h"
#include "ConsoleMessages.h"
#include "Dialogs.h"
#include "OutputFile.h"
#include "DevicesCommand.h"
#include "PlayCommand.h"
#include "RecordCommand.h"
#include "SoundExit.h"
#include "WaveAudio.h"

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
    if (!std::getenv("QT_LOGGING_RULES")) qInstallMessageHandler(quietQtMessages);
    OutputFile::removeOnSignals();
    // Taken before the application object sees argv, byte for byte.
    const cli::Arguments arguments(argv + 1, argv + argc);
    // The application object gives the commands an event loop whose handlers are guarded.
    platform::ConsoleApplication application(argc, argv);
    // The components' messages are the command line's.
    platform::setMessageSink([](const QString& text) { cli::ConsoleMessages::report(text.toLocal8Bit().toStdString()); });
    // The command line's streams are shown in the desktop's volume control as "grisp".
    platform::WaveAudio::setIdentity(QStringLiteral("grisp"), QStringLiteral("grisp-demo"));
    cli::CommandTable table;
    table.add(std::make_unique<cli::PlayCommand>());
    table.add(std::make_unique<cli::RecordCommand>());
    table.add(std::make_unique<cli::DevicesCommand>());
    // After a sound command the exit-time destructors are skipped (SoundExit.h).
    return platform::leaveAfterSound(table.run(arguments));
}
