#include "VoxRecording.h"

#include "Adpcm.h"
#include "NoDevice.h"
#include "OddLastSample.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "UnitState.h"
#include "WaveAudio.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace grisp {


Result VoxRecording::start(TEnhWaveIn* waveIn, const QString& name, bool raw, TEWDataEvent handler,
                           qint64 sampleLimit)
{
    const std::string path = fileNameBytes(name);
    if (!waveIn) return Result::input("Must assign WaveIn property");
    // One recording at a time: the unit's encoder state carries a single stream.
    if (recording()) stop(device_ ? device_.data() : waveIn);

    // A file that cannot be written fails here, before the device is touched. The target is
    // left alone until the recording ends with something in it.
    OutputFile output = OutputFile::open(path);
    waveIn->OnData = std::move(handler);
    platform::WaveAudio::setMediaName(QFileInfo(name).fileName());
    waveIn->setSampleBits(8);
    waveIn->setBufferSize(2048);
    // Opening a device that is open stops it first, and that close is no loss of this recording.
    if (waveIn->Active()) closesDue_.emplace_back(waveIn);
    waveIn->Open();
    if (!waveIn->Active()) return Result::input(noDeviceText(false, waveIn->device()));
    // The device's buffers are queued from the event loop, so nothing arrives before this.
    output_ = std::move(output);
    path_ = path;
    unitState().RecordState = AdpcmState{};
    pending_ = -1;
    unitState().StoreRawPcm = raw;
    stopRequested_ = false;
    limitReached_ = false;
    recorded_ = 0;
    limit_ = sampleLimit;
    device_ = waveIn;
    return Result::success();
}

VoxRecording::~VoxRecording()
{
    // Nobody listens any more: the file is put in place without a word.
    if (!recording() || recorded_ == 0) return;
    try {
        output_.commit();
    } catch (const EInOutError&) {
        // What was written stays in the hidden file.
    }
}

void VoxRecording::stop(TEnhWaveIn* waveIn)
{
    const bool running = recording();
    stopRequested_ = true;
    stopDevice(*waveIn);
    // Stop has handed back every buffer it held, so nothing more can come for this file.
    const bool empty = running && recording() && recorded_ == 0;
    closeFile();
    if (empty && listener_.nothingRecorded) listener_.nothingRecorded();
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
    if (!recording() || size <= 0 || limitReached_) return; // a closed file is never written to
    int32_t even = size & ~int32_t{1};
    // An ADPCM recording takes an odd last sample too: it is coded if no buffer follows.
    int32_t taken = size;
    if (limit_ > 0 && recorded_ + even >= limit_) {
        even = int32_t(limit_ - recorded_);
        taken = even;
        limitReached_ = true;
    }
    try {
        append(bytes, unitState().StoreRawPcm ? even : taken);
    } catch (const EInOutError& error) {
        // The file keeps what was written. The device may be stopped from inside its own data
        // notification; the buffers it still hands back find the file closed.
        OutputFile written = std::move(output_);
        stopRequested_ = true;
        if (device_) stopDevice(*device_);
        // Shown here rather than thrown: this runs inside the device's notification or inside
        // its Stop, and whoever stops the device (a rate change, closing the window) must go on.
        ShowMessage(QString::fromLocal8Bit((path_ + ": " + error.what()).c_str()));
        try {
            endFile(std::move(written));
        } catch (const EInOutError&) {
            // The write error has been shown; the recording keeps what could be kept.
        }
        return;
    }
    recorded_ += even;
    if (listener_.progress) listener_.progress(recorded_);
    if (limitReached_) {
        // The device is stopped from inside its own delivery; what it still hands back finds
        // the limit reached and is not written.
        stopRequested_ = true;
        if (device_) stopDevice(*device_);
        closeFile();
    }
}

void VoxRecording::deviceClosed(const QObject* device)
{
    const auto due = std::find(closesDue_.begin(), closesDue_.end(), device);
    if (due != closesDue_.end()) {
        closesDue_.erase(due);
        return;
    }
    if (!recording() || stopRequested_ || device != device_.data()) return;
    // Whatever the device still held it delivered before it closed; the file keeps all of it and
    // is put in place before the loss is told, since telling it may wait for the user.
    stopRequested_ = true;
    std::exception_ptr failure;
    try {
        closeFile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (listener_.deviceLost) listener_.deviceLost();
    if (failure) std::rethrow_exception(failure);
}

void VoxRecording::append(const uint8_t* bytes, int32_t size)
{
    UnitState& unit = unitState();
    ByteFile& file = output_.file();
    if (unit.StoreRawPcm) {
        file.write(bytes, size);
        return;
    }
    // Two samples make one ADPCM byte. An odd last sample is coded only if it ends the recording
    // (closeFile); the next buffer, if one comes, drops it as every buffer's odd byte is dropped.
    pending_ = size & 1 ? bytes[size - 1] : -1;
    size &= ~int32_t{1};
    // A buffer larger than the unit's block is coded in parts.
    constexpr int32_t chunk = 2 * static_cast<int32_t>(sizeof unit.BlockBuffer);
    for (int32_t done = 0; done < size; done += chunk) {
        const int32_t n = std::min(chunk, size - done);
        EncodeBlock(bytes + done, unit.BlockBuffer, unit.RecordState, n);
        file.write(unit.BlockBuffer, n / 2);
    }
}

void VoxRecording::closeFile()
{
    if (!recording()) return;
    if (pending_ >= 0) {
        // An odd last sample ends the stream as every ADPCM conversion ends it.
        UnitState& unit = unitState();
        unit.BlockBuffer[0] = codeOddLastSample(static_cast<uint16_t>(16 * pending_), unit.RecordState);
        pending_ = -1;
        try {
            output_.file().write(unit.BlockBuffer, 1);
            ++recorded_;
        } catch (const EInOutError& error) {
            // The file keeps what was written.
            ShowMessage(QString::fromLocal8Bit((path_ + ": " + error.what()).c_str()));
        }
    }
    endFile(std::move(output_));
}

// Puts a recording with a sample in the target's place; one without is let go, leaving the
// target as it was. The file counts as ended even when that reports an error.
void VoxRecording::endFile(OutputFile output)
{
    try {
        if (recorded_ > 0) {
            output.commit();
        } else if (output.file().isOpen()) {
            // In place (a device, a FIFO): closed as it is; otherwise the hidden file goes.
            if (!output.replacing()) output.file().close();
        }
    } catch (const EInOutError& error) {
        finished();
        throw EInOutError(error.ErrorCode(), path_ + ": " + error.what());
    }
    finished();
}

void VoxRecording::finished()
{
    if (listener_.finished) listener_.finished();
}

} // namespace grisp
