#include "RecordCommand.h"

#include "ConsoleMessages.h"
#include "DeviceOption.h"
#include "EnhWave.h"
#include "Options.h"
#include "SignalWatcher.h"
#include "TGrisper.h"

#include <QEventLoop>
#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// A number of seconds from a millisecond up, fractions allowed.
double parseSeconds(const QString& value)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.001 || seconds > 2000000) throw UsageError("bad time");
    return seconds;
}

// The samples of that many seconds at the rate, even for ADPCM (two samples to a byte).
qint64 sampleLimit(double seconds, int32_t rate, bool raw)
{
    const qint64 samples = std::max<qint64>(2, std::llround(seconds * rate));
    return raw ? samples : samples & ~qint64{1};
}

} // namespace

int RecordCommand::run(const QStringList& arguments)
{
    bool raw = false;
    DeviceOptions sound;
    double seconds = 0;
    std::vector<OptionSpec> options = DeviceOptions::specs();
    options.push_back({QStringLiteral("--raw"), false});
    options.push_back({QStringLiteral("-t"), true});
    const QString file = singleOperand(parseOptions(arguments, options, [&](const QString& flag, const QString& value) {
        if (sound.take(flag, value)) return;
        if (flag == QLatin1String("--raw")) raw = true;
        else seconds = parseSeconds(value);
    }));

    TEnhWaveIn waveIn;
    sound.applyTo(waveIn);
    TGrisper grisper;
    grisper.setWaveIn(&waveIn);

    QEventLoop loop;
    // Watching before the device opens, so an early Ctrl-C still ends the recording in order.
    SignalWatcher watcher([&] { loop.quit(); });
    // The recording ends on its own at its sample limit (-t), or when its file had to be closed
    // for it (a write error, the device lost): that is a failure, whose reason has been shown.
    bool endedOnItsOwn = false;
    QObject::connect(&grisper, &TGrisper::recordingFinished, &loop, [&] {
        endedOnItsOwn = true;
        loop.quit();
    });

    // -t counts samples at the rate in force, not time: what the server delivers late counts.
    const qint64 limit = seconds > 0 ? sampleLimit(seconds, waveIn.samples() * waveIn.channels(), raw) : 0;
    const grisp::Result started = grisper.startRecordingFile(file, raw, limit);
    if (!started) {
        return ConsoleMessages::status(started);
    }
    if (grisper.Recording()) loop.exec();
    const bool failed = endedOnItsOwn && !grisper.recordingLimitReached();
    // Ends a recording stopped by a signal; one that got no sample says so.
    grisper.StopRecording();
    return failed || grisper.samplesRecorded() == 0 ? 1 : 0;
}

} // namespace cli
