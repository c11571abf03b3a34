// Recording from a wave-in component straight into a headerless VOX file.
//
// start() creates the file and opens the device; each buffer the device hands back is encoded
// as ADPCM (or stored as raw 8-bit samples) and appended by data(). stop() stops the device,
// which hands back every buffer it still holds inside its Stop, and only then closes the file,
// so a recording loses no byte the device delivered.
#pragma once

#include "ByteFile.h"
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
        std::function<void()> deviceLost;                     // the device closed unasked
    };

    explicit VoxRecording(Listener listener = {}) : listener_(std::move(listener)) {}
    VoxRecording(const VoxRecording&) = delete;
    VoxRecording& operator=(const VoxRecording&) = delete;

    // Ends a recording still running, then creates name (EInOutError if it cannot be made),
    // installs handler as the device's data handler and opens the device for 8-bit input in
    // 2048-byte buffers. Refused without a device component ("Must assign WaveIn property"),
    // with nothing started. A device that does not open gives "no audio input device" and
    // leaves the recording running, its file open, for the caller to end.
    Result start(TEnhWaveIn* waveIn, const QString& name, bool raw, TEWDataEvent handler);
    // Stops the device, which delivers its last buffers, then closes the file.
    void stop(TEnhWaveIn* waveIn);
    // Appends one delivered buffer; an odd last byte is dropped. A write error is shown once
    // with its text, the file is closed with what was written and the device is stopped.
    void data(const uint8_t* bytes, int32_t size);
    // The device confirmed a close (its OnClose). One nobody asked for ends the recording.
    void deviceClosed(const QObject* device);

    bool recording() const { return file_.isOpen(); }
    bool stopRequested() const { return stopRequested_; }

private:
    void stopDevice(TEnhWaveIn& waveIn);
    void append(const uint8_t* bytes, int32_t size);
    void closeFile();
    void finished();

    Listener listener_;
    ByteFile file_;
    bool stopRequested_ = false;
    qint64 recorded_ = 0;
    std::vector<QPointer<TEnhWaveIn>> closesDue_; // devices stopped here whose close is still to come
    QPointer<TEnhWaveIn> device_; // the device of the recording in progress
};

} // namespace grisp
