#include "RecordCommand.h"

#include "ConsoleMessages.h"
#include "DeviceOption.h"
#include "EnhWave.h"
#include "Options.h"
#include "SignalWatcher.h"
#include "TGrisper.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace cli {

namespace {

// A positive number of seconds, fractions allowed, up to what a timer can wait.
std::chrono::milliseconds parseSeconds(const QString& value)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 2000000) throw UsageError("bad time");
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

} // namespace

int RecordCommand::run(const QStringList& arguments)
{
    bool raw = false;
    DeviceOptions sound;
    std::chrono::milliseconds limit{0};
    std::vector<OptionSpec> options = DeviceOptions::specs();
    options.push_back({QStringLiteral("--raw"), false});
    options.push_back({QStringLiteral("-t"), true});
    const QString file = singleOperand(parseOptions(arguments, options, [&](const QString& flag, const QString& value) {
        if (sound.take(flag, value)) return;
        if (flag == QLatin1String("--raw")) raw = true;
        else limit = parseSeconds(value);
    }));

    TEnhWaveIn waveIn;
    sound.applyTo(waveIn);
    TGrisper grisper;
    grisper.setWaveIn(&waveIn);

    QEventLoop loop;
    // Watching before the device opens, so an early Ctrl-C still ends the recording in order.
    SignalWatcher watcher([&] { loop.quit(); });
    // The recording ends on its own only when its file had to be closed for it (a write error,
    // the device closing): that is a failure, whose reason has been shown.
    bool endedOnItsOwn = false;
    QObject::connect(&grisper, &TGrisper::recordingFinished, &loop, [&] {
        endedOnItsOwn = true;
        loop.quit();
    });

    const grisp::Result started = grisper.startRecordingFile(file, raw);
    if (!started) {
        ConsoleMessages::report(QString::fromStdString(started.text()));
        return 1;
    }
    QTimer timer;
    if (limit.count() > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(limit);
    }
    loop.exec();
    const bool failed = endedOnItsOwn;
    grisper.StopRecording();
    return failed ? 1 : 0;
}

} // namespace cli
