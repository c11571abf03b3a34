// TGrisper: the VOX player component. It guesses a VOX file's kind and converts between VOX
// and WAV (and, with its wave components linked, plays and records VOX files).
#pragma once

#include "EnhWave.h"
#include "VoxPlayback.h"
#include "VoxRecording.h"
#include "playmodes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class TGrisper : public QObject {
    Q_OBJECT
    Q_PROPERTY(int VoxType READ voxTypeValue WRITE setVoxTypeValue)
    Q_PROPERTY(TEnhWaveOut* WaveOut READ WaveOut WRITE setWaveOut)
    Q_PROPERTY(TEnhWaveIn* WaveIn READ WaveIn WRITE setWaveIn)

public:
    explicit TGrisper(QObject* owner = nullptr);

    playmodes VoxType() const { return voxType_; }
    void setVoxType(playmodes value);

    // False for a RIFF file (kind unchanged); otherwise true with kind VT_ADPCM or VT_PCM.
    bool Classify(const QString& name, playmodes& kind);
    void VoxToWav(const QString& vox, const QString& wav, int32_t rate);
    void WavToVox(const QString& wav, const QString& vox);

    // The wave components played and recorded through. Not owned; a component that is
    // destroyed reads as unassigned.
    TEnhWaveOut* WaveOut() const { return waveOut_; }
    void setWaveOut(TEnhWaveOut* value);
    TEnhWaveIn* WaveIn() const { return waveIn_; }
    void setWaveIn(TEnhWaveIn* value);

    // Cuts off what WaveOut still plays and queues the whole file on it, taken as VoxType says.
    // False without WaveOut, for a missing file, or for a RIFF file when guessing.
    bool Play(const QString& name);
    // Records from WaveIn into name, as ADPCM or (raw) as 8-bit samples; a recording still
    // running is ended first. False, with a message, without WaveIn.
    bool StartRecording(const QString& name, bool raw);
    // Stops WaveIn, which hands back all it recorded, and closes the recording's file.
    void StopRecording();
    // WaveIn's data handler while recording: appends one buffer to the file.
    void RecorderData(QObject* sender, const uint8_t* data, int32_t size);
    // True from StartRecording until the recording's file is closed.
    bool Recording() const { return recording_.recording(); }

private:
    int voxTypeValue() const { return voxType_; }
    void setVoxTypeValue(int value) { setVoxType(static_cast<playmodes>(value)); }

    playmodes voxType_ = VT_EURISTIC;
    QPointer<TEnhWaveOut> waveOut_;
    QPointer<TEnhWaveIn> waveIn_;
    grisp::VoxPlayback playback_{[this](const QString& name, playmodes& kind) { return Classify(name, kind); }};
    grisp::VoxRecording recording_;
};
