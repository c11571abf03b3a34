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
#include <charconv>

namespace cli {

namespace {

// A number of seconds from a millisecond up, fractions allowed.
double parseSeconds(const std::string& value)
{
    // Read without the locale: a point is the decimal mark whatever the user's language.
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    const bool whole = !value.empty() && error == std::errc() && end == value.data() + value.size();
    if (!whole || !std::isfinite(seconds) || seconds < 0.001 || seconds > 2000000)
        throw UsageError("-t wants a number of seconds from 0.001 to 2000000");
    return seconds;
}

// The samples of that many seconds at the rate, even for ADPCM (two samples to a byte).
qint64 sampleLimit(double seconds, int32_t rate, bool raw)
{
    const qint64 samples = std::max<qint64>(2, std::llround(seconds * rate));
    return raw ? samples : samples & ~qint64{1};
}

} // namespace

int RecordCommand::run(const Arguments& arguments)
{
    bool raw = false;
    DeviceOptions sound;
    double seconds = 0;
    std::vector<OptionRule> options = DeviceOptions::rules();
    options.push_back({"--raw", false});
    options.push_back({"-t", true});
    const QString file = singleOperand(parseOptions(arguments, options, [&](const std::string& flag, const std::string& value) {
        if (sound.take(flag, value)) return;
        if (flag == "--raw") raw = true;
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
