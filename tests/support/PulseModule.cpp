/*
 * Loads and unloads sound-server modules by running pactl, and looks up the wave-audio number of a
 * device by its name. The index pactl prints on loading is kept in index_ and handed back on
 * unloading; a negative one means there is nothing to unload. The device list is polled separately
 * from pactl, so a test that has loaded a module still has to wait for its device.
 */
#include "PulseModule.h"

#include "SoundTestSupport.h"
#include "WaveAudio.h"

#include <QProcess>

namespace faults {

namespace {

bool pactl(const QStringList& arguments, QString* output = nullptr)
{
    soundtest::useTestServer();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(20000)) return false;
    if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int waitForDevice(const QString& name, int timeoutMs, bool output)
{
    int found = -1;
    soundtest::waitUntil(
        [&] {
            const platform::UINT count = output ? platform::waveOutGetNumDevs() : platform::waveInGetNumDevs();
            for (platform::UINT n = 0; n < count; ++n) {
                const QString device = output ? platform::waveOutGetDeviceName(n) : platform::waveInGetDeviceName(n);
                // The scan goes on after a match, so of two devices with the same name the higher
                // number is returned.
                if (device == name) found = static_cast<int>(n);
            }
            return found >= 0;
        },
        timeoutMs);
    return found;
}

} // namespace

PulseModule::PulseModule(const QString& name, const QStringList& arguments)
{
    QString index;
    if (pactl(QStringList{QStringLiteral("load-module"), name} + arguments, &index)) {
        bool ok = false;
        const int n = index.toInt(&ok);
        if (ok) index_ = n;
    }
}

PulseModule::~PulseModule()
{
    unload();
}

bool PulseModule::unload()
{
    if (index_ < 0) return false;
    const bool ok = pactl({QStringLiteral("unload-module"), QString::number(index_)});
    // Cleared even when pactl failed, so the destructor does not try again.
    index_ = -1;
    return ok;
}

int waitForOutputDevice(const QString& name, int timeoutMs)
{
    return waitForDevice(name, timeoutMs, true);
}

int waitForInputDevice(const QString& name, int timeoutMs)
{
    return waitForDevice(name, timeoutMs, false);
}

} // namespace faults
