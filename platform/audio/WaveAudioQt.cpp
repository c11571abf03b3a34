/*
 * Maps wave device numbers onto Qt's audio device lists and turns an open request into a stream
 * kept in the backend's handle table. Each lookup reads Qt's current list, so a number is a
 * position at that moment, not a lasting identity. The first open that passes its checks also
 * starts the watcher, whose signals pass the new list to the open streams of the same direction.
 */
#include "WaveAudioQt.h"

#include "DefaultDevice.h"
#include "QtWaveInput.h"
#include "QtWaveOutput.h"
#include "SoundExit.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace platform {

namespace {

bool findDevice(bool output, UINT number, QAudioDevice& device)
{
    // WAVE_MAPPER must be caught before the range check: as a UINT it is the largest value, so it
    // would fail there as an unknown device.
    if (number == WAVE_MAPPER) {
        device = defaultDevice(output);
        return !device.isNull();
    }
    const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
    if (number >= UINT(list.size()))
        return false;
    device = list[qsizetype(number)];
    return true;
}

} // namespace

QtWaveBackend::QtWaveBackend()
{
    noteSoundUsed();
}
QtWaveBackend::~QtWaveBackend() = default;

void QtWaveBackend::watchDevices()
{
    if (devices_)
        return;
    devices_ = std::make_unique<QMediaDevices>();
    const auto changed = [this](bool output) {
        const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
        // The cast relies on open() adding only Qt streams. The visit walks the live map, so
        // devicesChanged must not take its stream out of it.
        streams().forEach([&](WaveStream& stream) {
            if (stream.output() == output)
                static_cast<QtWaveDevice&>(stream).devicesChanged(list);
        });
    };
    // The lambdas copy changed, which is local to this call. With devices_ as both sender and
    // context, the connections end when it is destroyed.
    QObject::connect(devices_.get(), &QMediaDevices::audioOutputsChanged, devices_.get(), [=] { changed(true); });
    QObject::connect(devices_.get(), &QMediaDevices::audioInputsChanged, devices_.get(), [=] { changed(false); });
}

bool QtWaveBackend::hasDevice(bool output, UINT number)
{
    // The default is asked of the server only when a stream opens on it.
    if (number == WAVE_MAPPER)
        return !(output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs()).isEmpty()
            || !(output ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput()).isNull();
    QAudioDevice device;
    return findDevice(output, number, device);
}

MMRESULT QtWaveBackend::open(bool output, UINT number, const WAVEFORMATEX& format, UtilityWindow* window,
                             int32_t& handle)
{
    QAudioDevice device;
    if (!findDevice(output, number, device))
        return MMSYSERR_BADDEVICEID;
    if (!device.isFormatSupported(qtAudioFormat(format)))
        return WAVERR_BADFORMAT;
    watchDevices();
    if (output)
        handle = streams().add(std::make_unique<QtWaveOutput>(number == WAVE_MAPPER, device, format, window));
    else
        handle = streams().add(std::make_unique<QtWaveInput>(number == WAVE_MAPPER, device, format, window));
    return MMSYSERR_NOERROR;
}

UINT QtWaveBackend::deviceCount(bool output)
{
    return UINT((output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs()).size());
}

QString QtWaveBackend::deviceName(bool output, UINT device)
{
    const QList<QAudioDevice> list = output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
    // WAVE_MAPPER also gets the empty name, being above the list size.
    return device < UINT(list.size()) ? list[qsizetype(device)].description() : QString();
}

} // namespace platform
