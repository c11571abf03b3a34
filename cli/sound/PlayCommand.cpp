#include "PlayCommand.h"

#include "ConsoleMessages.h"
#include "DeviceOption.h"
#include "EnhWave.h"
#include "Options.h"
#include "TGrisper.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace cli {

int PlayCommand::run(const Arguments& arguments)
{
    grisp::VoxKind mode = grisp::VoxKind::Guess;
    DeviceOptions sound;
    std::vector<OptionRule> options = DeviceOptions::rules();
    options.push_back({"-m", true});
    const QString file = singleOperand(parseOptions(arguments, options, [&](const std::string& flag, const std::string& value) {
        if (!sound.take(flag, value)) mode = parseMode(value);
    }));

    TEnhWaveOut waveOut;
    sound.applyTo(waveOut);
    TGrisper grisper;
    grisper.setVoxType(static_cast<playmodes>(mode));
    grisper.setWaveOut(&waveOut);
    // The device reports each block done as it is heard; the last one ends the command.
    QEventLoop loop;
    QObject::connect(&grisper, &TGrisper::playbackFinished, &loop, &QEventLoop::quit);
    // A device that goes away ends the command; "Sound device lost" has been shown.
    bool lost = false;
    QObject::connect(&grisper, &TGrisper::deviceLost, &loop, [&] {
        lost = true;
        loop.quit();
    });

    const grisp::Result played = grisper.playFile(file);
    if (!played) {
        return ConsoleMessages::status(played);
    }
    // A device that refused the file at once says so with a notification already posted.
    QCoreApplication::processEvents();
    if (waveOut.Playing() && !lost) loop.exec();
    waveOut.Close();
    return lost ? 1 : 0;
}

} // namespace cli
