#include "VoxRecording.h"

#include "Adpcm.h"
#include "Dialogs.h"
#include "UnitState.h"

#include <QFile>
#include <algorithm>

namespace grisp {

Result VoxRecording::start(TEnhWaveIn* waveIn, const QString& name, bool raw, TEWDataEvent handler)
{
    if (!waveIn) return Result::input("Must assign WaveIn property", QFile::encodeName(name).toStdString());
    // One recording at a time: the unit's encoder state carries a single stream.
    if (recording()) stop(device_ ? device_.data() : waveIn);

    unitState().RecordState = AdpcmState{};
    file_ = ByteFile::create(QFile::encodeName(name).toStdString());
    unitState().StoreRawPcm = raw;
    waveIn->OnData = std::move(handler);
    waveIn->setSampleBits(8);
    waveIn->setBufferSize(2048);
    stopRequested_ = false;
    recorded_ = 0;
    device_ = waveIn;
    // Opening a device that is open stops it first, and that close is no loss of this recording.
    if (waveIn->Active()) closesDue_.emplace_back(waveIn);
    waveIn->Open();
    if (!waveIn->Active()) return Result::input("no audio input device", QFile::encodeName(name).toStdString());
    return Result::success();
}

void VoxRecording::stop(TEnhWaveIn* waveIn)
{
    stopRequested_ = true;
    stopDevice(*waveIn);
    // Stop has handed back every buffer it held, so nothing more can come for this file.
    closeFile();
}

void VoxRecording::stopDevice(TEnhWaveIn& waveIn)
{
    if (!waveIn.Active()) return;
    waveIn.Stop();
    // Counted once the device really closed: a Stop asked for inside Stop's own deliveries
    // returns at once and closes nothing.
    if (!waveIn.Active()) closesDue_.emplace_back(&waveIn);
}

void VoxRecording::data(const uint8_t* bytes, int32_t size)
{
    if (!recording() || size <= 0) return; // a closed file is never written to
    const int32_t even = size & ~int32_t{1};
    try {
        append(bytes, even);
    } catch (const EInOutError& error) {
        // The file keeps what was written. The device may be stopped from inside its own data
        // notification; the buffers it still hands back find the file closed.
        file_ = ByteFile();
        stopRequested_ = true;
        if (device_) stopDevice(*device_);
        // Shown here rather than thrown: this runs inside the device's notification or inside
        // its Stop, and whoever stops the device (a rate change, closing the window) must go on.
        ShowMessage(QString::fromLocal8Bit(error.what()));
        finished();
        return;
    }
    recorded_ += even;
    if (listener_.progress) listener_.progress(recorded_);
}

void VoxRecording::deviceClosed(const QObject* device)
{
    const auto due = std::find(closesDue_.begin(), closesDue_.end(), device);
    if (due != closesDue_.end()) {
        closesDue_.erase(due);
        return;
    }
    if (!recording() || stopRequested_ || device != device_.data()) return;
    // Whatever the device still held it delivered before it closed; the file keeps all of it.
    stopRequested_ = true;
    if (listener_.deviceLost) listener_.deviceLost();
    closeFile();
}

void VoxRecording::append(const uint8_t* bytes, int32_t size)
{
    UnitState& unit = unitState();
    if (unit.StoreRawPcm) {
        file_.write(bytes, size);
        return;
    }
    // Two samples make one ADPCM byte; a buffer larger than the unit's block is coded in parts.
    constexpr int32_t chunk = 2 * static_cast<int32_t>(sizeof unit.BlockBuffer);
    for (int32_t done = 0; done < size; done += chunk) {
        const int32_t n = std::min(chunk, size - done);
        EncodeBlock(bytes + done, unit.BlockBuffer, unit.RecordState, n);
        file_.write(unit.BlockBuffer, n / 2);
    }
}

void VoxRecording::closeFile()
{
    if (!file_.isOpen()) return;
    ByteFile file = std::move(file_);
    // The file counts as closed even when the close reports an error.
    try {
        file.close();
    } catch (...) {
        finished();
        throw;
    }
    finished();
}

void VoxRecording::finished()
{
    if (listener_.finished) listener_.finished();
}

} // namespace grisp
