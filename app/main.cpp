// grisp-demo: the window program.
#include "Application.h"
#include "Dialogs.h"
#include "SoundExit.h"
#include "TForm1.h"
#include "WaveAudio.h"
#include "WindowDialogs.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char usageText[] =
    "Usage: grisp-demo [FILE | FOLDER]\n"
    "Browse, play, record and convert VOX voice files in a window.\n"
    "\n"
    "  FOLDER     open that folder\n"
    "  FILE       open the file's folder and play the file\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Without an operand the window opens where it was left (the first time: the current folder).\n"
    "The command line companion is grisp (grisp --help).\n";

// --help and --version are answered without a window, and so without a display.
bool answeredAtOnce(int argc, char** argv)
{
    if (argc < 2) return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usageText, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("grisp-demo %s\n", GRISP_VERSION);
        return true;
    }
    return false;
}

// Without a display Qt aborts with a terse note about platform plugins; say plainly what is
// missing instead. A platform chosen explicitly (QT_QPA_PLATFORM or -platform) is left to Qt.
bool displayMissing(int argc, char** argv)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    }
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM");
#else
    (void)argc;
    (void)argv;
    return false;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredAtOnce(argc, argv)) return 0;
    if (displayMissing(argc, argv)) {
        std::fprintf(stderr,
                     "grisp-demo: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Start it from a desktop session, or under xvfb-run. The command-line "
                     "companion \"grisp\" needs no display.\n");
        return 1;
    }

    platform::GuardedApplication<QApplication> application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("grisp-demo"));
    // How the window's streams are shown in the desktop's volume control.
    platform::WaveAudio::setIdentity(QStringLiteral("Grisp Demo"), QStringLiteral("grisp-demo"));
    // No display name: X11 would append it to every title ("Grisp Demo.. — Grisp Demo").
    QApplication::setDesktopFileName(QStringLiteral("grisp-demo"));
    installWindowDialogs();

    int status = 0;
    {
        TForm1 Form1;
        platform::setBeepSink([&Form1](unsigned) { Form1.beep(); });
        Form1.show();
        // grisp-demo FILE or FOLDER (the desktop entry passes %f); Qt's own options are gone.
        if (argc > 1) Form1.openPath(QFile::decodeName(argv[1]));
        status = application.exec();
        platform::setBeepSink([](unsigned) {});
    } // the window and its components are gone: devices closed, any recording ended
    return platform::leaveAfterSound(status);
}
