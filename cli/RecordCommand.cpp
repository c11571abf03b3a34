#include "RecordCommand.h"

#include "ConsoleMessages.h"
#include "EnhWave.h"
#include "DeviceOption.h"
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
    int32_t rate = 8000;
    TEWDev device = wvMapper;
    std::chrono::milliseconds limit{0};
    const QStringList files = parseOptions(arguments,
                                           {{QStringLiteral("--raw"), false},
                                            {QStringLiteral("-r"), true},
                                            {QStringLiteral("-d"), true},
                                            {QStringLiteral("-t"), true}},
                                           [&](const QString& flag, const QString& value) {
                                               if (flag == QLatin1String("--raw")) raw = true;
                                               else if (flag == QLatin1String("-r")) rate = parseRate(value);
                                               else if (flag == QLatin1String("-d")) device = parseDevice(value);
                                               else limit = parseSeconds(value);
                                           });
    if (files.size() != 1) throw UsageError("wrong operands");

    TEnhWaveIn waveIn;
    waveIn.setSamples(rate);
    waveIn.setDevice(device);
    TGrisper grisper;
    grisper.setWaveIn(&waveIn);

    QEventLoop loop;
    // Watching before the device opens, so an early Ctrl-C still ends the recording in order.
    SignalWatcher watcher([&] { loop.quit(); });
    // The device closes on its own only when the recording was ended for it (a write error).
    bool writeFailed = false;
    waveIn.OnClose = [&](QObject*) {
        writeFailed = true;
        loop.quit();
    };

    grisper.StartRecording(files[0], raw);
    if (!waveIn.Active()) {
        grisper.StopRecording();
        ConsoleMessages::report(QStringLiteral("no audio input device"));
        return 1;
    }
    QTimer timer;
    if (limit.count() > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(limit);
    }
    loop.exec();
    waveIn.OnClose = nullptr;
    grisper.StopRecording();
    return writeFailed ? 1 : 0; // the write error has been shown
}

} // namespace cli
