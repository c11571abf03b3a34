// TGrisper: the VOX player component. It guesses a VOX file's kind and converts between VOX
// and WAV (and, with its wave components linked, plays and records VOX files).
#pragma once

#include "Adpcm.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "LossReports.h"
#include "VoxPlayback.h"
#include "VoxRecording.h"
#include "Result.h"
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
    // A value outside VT_ADPCM ... VT_GSM keeps the one set before.
    void setVoxType(playmodes value);

    // False for a RIFF file (kind unchanged); otherwise true with the kind guessed: a coding
    // (VT_ADPCM, VT_PCM, VT_ULAW ... VT_GSM) or VT_UNKNOWN.
    bool Classify(const QString& name, playmodes& kind);
    // The same, and for ADPCM the reconstruction its codes were made for, which Euristic mode
    // plays and converts with.
    bool Classify(const QString& name, playmodes& kind, AdpcmVariant& variant);
    // An 8-bit WAV from ADPCM and PCM, a 16-bit one from the other codings.
    void VoxToWav(const QString& vox, const QString& wav, int32_t rate);
    // A WAV at a rate other than 6000 or 8000 is resampled to otherRatesTo.
    void WavToVox(const QString& wav, const QString& vox, int32_t otherRatesTo = 8000);

    // The wave components played and recorded through. Not owned; a component that is
    // destroyed reads as unassigned.
    TEnhWaveOut* WaveOut() const { return waveOut_; }
    void setWaveOut(TEnhWaveOut* value);
    TEnhWaveIn* WaveIn() const { return waveIn_; }
    void setWaveIn(TEnhWaveIn* value);

    // Cuts off what WaveOut still plays and queues the whole file on it, taken as VoxType says.
    // False without WaveOut, for a missing file, or for a RIFF file when guessing; read errors
    // throw EInOutError. Nothing is shown.
    bool Play(const QString& name);
    // Play from sample firstSample of the file on: the file is decoded from its start, as Play
    // does, and the samples before firstSample are not queued, so what sounds is exactly what
    // Play gives from there. playbackProgress then counts from firstSample. An offset past the
    // end queues one empty block.
    bool PlayFrom(const QString& name, qint64 firstSample);
    // Play, with the reason when it fails: no WaveOut, "no audio output device" (which comes
    // first), a missing file as an I/O result, "Input file is not a dialogic kind VOX", "Input
    // file is not GSM 06.10", or the I/O error of reading.
    grisp::Result playFile(const QString& name);

    // Records from WaveIn into name, as ADPCM or (raw) as 8-bit samples; a recording still
    // running is ended first. The file is emptied only once the device is open. False, with a
    // message, without WaveIn or when no input device opens (the file is then left as it was);
    // a file that cannot be made throws EInOutError.
    bool StartRecording(const QString& name, bool raw);
    // StartRecording, with the reason when it fails and nothing shown: "Must assign WaveIn
    // property", the file's I/O error, or "no audio input device". With sampleLimit > 0 the
    // recording ends by itself once that many samples are in the file.
    grisp::Result startRecordingFile(const QString& name, bool raw, qint64 sampleLimit = 0);
    // Stops WaveIn, which hands back all it recorded, and closes the recording's file. A
    // recording that got no sample says "Nothing was recorded".
    void StopRecording();
    // Whether the last recording ended at its sample limit, and how many samples it holds.
    bool recordingLimitReached() const { return recording_.limitReached(); }
    qint64 samplesRecorded() const { return recording_.samplesRecorded(); }
    // WaveIn's data handler while recording: appends one buffer to the file.
    void RecorderData(QObject* sender, const uint8_t* data, int32_t size);
    // True from StartRecording until the recording's file is closed.
    bool Recording() const { return recording_.recording(); }

signals:
    // Samples of the file played so far, as the device reports each block done.
    void playbackProgress(qint64 samplesPlayed);
    // The device has played the last queued block and is quiet (WaveOut stopped Playing).
    void playbackFinished();
    // Samples written to the recording's file so far, after each delivered buffer.
    void recordingProgress(qint64 samplesRecorded);
    // The recording's file has been closed: stopped, a write error, or its device closing.
    void recordingFinished();
    // One buffer of 8-bit samples the recording got, as it is appended to the file.
    void recordedBlock(const uint8_t* samples, int32_t size);
    // A device went away or closed without being asked ("Sound device lost" has been shown).
    void deviceLost();

private:
    int voxTypeValue() const { return voxType_; }
    void setVoxTypeValue(int value) { setVoxType(static_cast<playmodes>(value)); }
    // Installs this component's handlers on a wave component it is given; they do nothing once
    // this component is destroyed. Done reports count only from the WaveOut assigned, a close
    // only from the recording's own device.
    void listenTo(TEnhWaveOut& waveOut);
    void listenTo(TEnhWaveIn& waveIn);
    TEWDataEvent dataHandler();
    grisp::Result beginRecording(const QString& name, bool raw, qint64 sampleLimit);
    // Shows "Sound device lost" once per outage (LossReports) and emits deviceLost.
    void reportDeviceLost(const QObject* device);

    playmodes voxType_ = VT_EURISTIC;
    grisp::LossReports losses_;
    QPointer<TEnhWaveOut> waveOut_;
    QPointer<TEnhWaveIn> waveIn_;
    grisp::VoxPlayback playback_{{[this](qint64 played) { emit playbackProgress(played); },
                                  [this] { emit playbackFinished(); }, [this] { reportDeviceLost(waveOut_); }}};
    grisp::VoxRecording recording_{{[this](qint64 recorded) { emit recordingProgress(recorded); },
                                    [this] { emit recordingFinished(); }, [this] { reportDeviceLost(waveIn_); },
                                    [] { ShowMessage(QStringLiteral("Nothing was recorded")); }}};
};
