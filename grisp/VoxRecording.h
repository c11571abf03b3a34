// Recording from a wave-in component straight into a headerless VOX file.
//
// The recording is written to a hidden file beside the target (OutputFile, as conversions write)
// and put in the target's place when it ends with at least one sample, however it ends: stop(),
// the sample limit, a lost device or a write error (the file then keeps what was written). A
// recording that cannot start, or ends with nothing recorded, removes its hidden file and leaves
// the target as it was (or absent). A target that is not a regular file is written in place.
// Each buffer the device hands back is encoded as ADPCM (or stored as raw 8-bit samples) and
// appended by data(). stop() stops the device, which hands back every buffer it still holds
// inside its Stop, and only then ends the file, so a recording loses no byte the device delivered. With a sample
// limit the recording ends by itself once that many samples are in the file, the last delivery
// cut at the limit.
#pragma once

#include "ByteFile.h"
#include "OutputFile.h"
#include "EnhWave.h"
#include "Result.h"

#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

namespace grisp {

class VoxRecording {
public:
    // Who hears how the recording goes; each callback is optional.
    struct Listener {
        std::function<void(qint64 samplesRecorded)> progress; // after each buffer is written
        std::function<void()> finished;                       // the file has been closed
        std::function<void()> deviceLost;                     // the device closed unasked (file already ended)
        std::function<void()> nothingRecorded;                // stopped without a sample in the file
    };

    explicit VoxRecording(Listener listener = {}) : listener_(std::move(listener)) {}
    // A recording still running when the component goes is kept, as far as it got.
    ~VoxRecording();
    VoxRecording(const VoxRecording&) = delete;
    VoxRecording& operator=(const VoxRecording&) = delete;

    // Ends a recording still running, then makes the hidden file beside name (EInOutError if
    // it cannot be made), installs handler as the device's data handler and opens the device for
    // 8-bit input in 2048-byte buffers. Refused without a device component ("Must
    // assign WaveIn property"), with nothing started. A device that does not open gives "no
    // audio input device", leaves the file as it was and starts nothing. sampleLimit 0 is none.
    Result start(TEnhWaveIn* waveIn, const QString& name, bool raw, TEWDataEvent handler,
                 qint64 sampleLimit = 0);
    // Stops the device, which delivers its last buffers, then closes the file.
    void stop(TEnhWaveIn* waveIn);
    // Appends one delivered buffer; an odd last byte is dropped, except at the end of an ADPCM
    // recording: when no buffer follows, the last byte holds the code of that sample and, as its
    // second code, the code the encoder gives it once more. A write error is shown once with the
    // file's name and its text ("FILE: Disk full"), the file ends with what was written and the
    // device is stopped.
    void data(const uint8_t* bytes, int32_t size);
    // The device confirmed a close (its OnClose). One nobody asked for ends the recording: its
    // file is put in place first, then the loss is told.
    void deviceClosed(const QObject* device);

    bool recording() const { return output_.file().isOpen(); }
    bool stopRequested() const { return stopRequested_; }
    // The last recording ended because its sample limit was reached.
    bool limitReached() const { return limitReached_; }
    // Samples written to the file of the current (or last) recording.
    qint64 samplesRecorded() const { return recorded_; }

private:
    void stopDevice(TEnhWaveIn& waveIn);
    void append(const uint8_t* bytes, int32_t size);
    void closeFile();
    void endFile(OutputFile output);
    void finished();

    Listener listener_;
    OutputFile output_;
    std::string path_;
    bool stopRequested_ = false;
    bool limitReached_ = false;
    qint64 recorded_ = 0;
    qint64 limit_ = 0;
    int pending_ = -1; // the odd last sample of an ADPCM recording's last buffer; -1 when none
    std::vector<QPointer<TEnhWaveIn>> closesDue_; // devices stopped here whose close is still to come
    QPointer<TEnhWaveIn> device_; // the device of the recording in progress
};

} // namespace grisp
