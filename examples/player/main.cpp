// vox-player: plays the VOX file named on its command line in a small window, then quits.
#include <grisp/EnhWave.h>
#include <grisp/SoundExit.h>
#include <grisp/grisp.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vox-player FILE.vox\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(name).isFile()) {
        std::fprintf(stderr, "vox-player: %s: no such file\n", qPrintable(name));
        return 1;
    }

    QApplication application(argc, argv);
    int status = 0;
    {
        QLabel window(QStringLiteral("Playing %1").arg(QFileInfo(name).fileName()));
        window.setMinimumWidth(240);

        // The components, owned by the window and linked as a form would link them.
        auto* waveOut = new TEnhWaveOut(&window);
        auto* waveIn = new TEnhWaveIn(&window);
        auto* grisper = new TGrisper(&window);
        grisper->setWaveOut(waveOut);
        grisper->setWaveIn(waveIn);
        window.show();

        const bool played = grisper->Play(name);
        if (!waveOut->Active()) {
            std::fprintf(stderr, "vox-player: no audio output device\n");
            status = 1;
        } else if (!played) {
            std::fprintf(stderr, "vox-player: %s: not a VOX file\n", qPrintable(name));
            status = 1;
        } else {
            // Playing() turns false once the last block has been heard.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!waveOut->Playing()) QApplication::quit();
            });
            poll.start(50);
            status = QApplication::exec();
        }
    } // the components are gone: the device is closed
    return platform::leaveAfterSound(status);
}
