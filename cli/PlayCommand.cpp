/*
 * Plays one VOX file through a wave output and keeps an event loop running until the output has
 * nothing left to play. The options are settled first, then the player is tied to the output and
 * started. Failures to start are sorted into a missing device, a missing file and unsuitable
 * contents.
 */
#include "PlayCommand.h"

#include "ByteFile.h"
#include "ConsoleMessages.h"
#include "EnhWave.h"
#include "DeviceOption.h"
#include "Options.h"
#include "TGrisper.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace cli {

int PlayCommand::run(const QStringList& arguments)
{
    playmodes mode = VT_EURISTIC;
    int32_t rate = 8000;
    TEWDev device = wvMapper;
    const QStringList files = parseOptions(
        arguments, {{QStringLiteral("-m"), true}, {QStringLiteral("-r"), true}, {QStringLiteral("-d"), true}},
        [&](const QString& flag, const QString& value) {
            if (flag == QLatin1String("-m")) mode = parseMode(value);
            else if (flag == QLatin1String("-r")) rate = parseRate(value);
            else device = parseDevice(value);
        });
    if (files.size() != 1) throw UsageError("wrong operands");

    TEnhWaveOut waveOut;
    waveOut.setSamples(rate);
    waveOut.setDevice(device);
    TGrisper grisper;
    grisper.setVoxType(mode);
    grisper.setWaveOut(&waveOut);

    const bool played = grisper.Play(files[0]);
    // Checked before the result of Play(), so a device that did not open is reported as such and
    // not blamed on the file.
    if (!waveOut.Active()) {
        ConsoleMessages::report(QStringLiteral("no audio output device"));
        return 1;
    }
    if (!played) {
        if (!QFileInfo(files[0]).isFile()) throw ByteFile::errorFor(ENOENT, QFile::encodeName(files[0]).toStdString());
        ConsoleMessages::report(QStringLiteral("Input file is not a dialogic kind VOX"));
        return 1;
    }
    // The device reports each block done as it is heard; the last one ends the command.
    QEventLoop loop;
    waveOut.OnDone = [&](QObject*) {
        if (!waveOut.Playing()) loop.quit();
    };
    // Entered only while something is still playing: if the last block was already done, no later
    // callback would come to quit the loop.
    if (waveOut.Playing()) loop.exec();
    // The callback refers to the local loop, which is destroyed before waveOut, so it is removed
    // first.
    waveOut.OnDone = nullptr;
    waveOut.Close();
    return 0;
}

} // namespace cli
