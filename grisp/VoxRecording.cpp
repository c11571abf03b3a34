#include "VoxRecording.h"

#include "Adpcm.h"
#include "Dialogs.h"
#include "UnitState.h"

#include <QFile>
#include <algorithm>

namespace grisp {

bool VoxRecording::start(TEnhWaveIn* waveIn, const QString& name, bool raw, TEWDataEvent handler)
{
    if (!waveIn) {
        ShowMessage(QStringLiteral("Must assign WaveIn property"));
        return false;
    }
    // One recording at a time: the unit's encoder state carries a single stream.
    if (recording()) stop(device_ ? device_.data() : waveIn);

    unitState().RecordState = AdpcmState{};
    file_ = ByteFile::create(QFile::encodeName(name).toStdString());
    unitState().StoreRawPcm = raw;
    waveIn->OnData = std::move(handler);
    waveIn->setSampleBits(8);
    waveIn->setBufferSize(2048);
    stopRequested_ = false;
    device_ = waveIn;
    waveIn->Open();
    return true;
}

void VoxRecording::stop(TEnhWaveIn* waveIn)
{
    stopRequested_ = true;
    if (waveIn->Active()) waveIn->Stop();
    // Stop has handed back every buffer it held, so nothing more can come for this file.
    closeFile();
}

void VoxRecording::data(const uint8_t* bytes, int32_t size)
{
    if (!recording() || size <= 0) return; // a closed file is never written to
    try {
        append(bytes, size & ~int32_t{1});
    } catch (const EInOutError& error) {
        // The file keeps what was written. The device may be stopped from inside its own data
        // notification; the buffers it still hands back find the file closed.
        file_ = ByteFile();
        stopRequested_ = true;
        if (device_ && device_->Active()) device_->Stop();
        // Shown here rather than thrown: this runs inside the device's notification or inside
        // its Stop, and whoever stops the device (a rate change, closing the window) must go on.
        ShowMessage(QString::fromLocal8Bit(error.what()));
    }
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
    file.close();
}

} // namespace grisp
