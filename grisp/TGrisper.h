// TGrisper: the VOX player component. It guesses a VOX file's kind and converts between VOX
// and WAV (and, with its wave components linked, plays and records VOX files).
#pragma once

#include "playmodes.h"

#include <QObject>
#include <QString>

class TGrisper : public QObject {
    Q_OBJECT
    Q_PROPERTY(int VoxType READ voxTypeValue WRITE setVoxTypeValue)

public:
    explicit TGrisper(QObject* owner = nullptr);

    playmodes VoxType() const { return voxType_; }
    void setVoxType(playmodes value);

    // False for a RIFF file (kind unchanged); otherwise true with kind VT_ADPCM or VT_PCM.
    bool Classify(const QString& name, playmodes& kind);
    void VoxToWav(const QString& vox, const QString& wav, int32_t rate);
    void WavToVox(const QString& wav, const QString& vox);

private:
    int voxTypeValue() const { return voxType_; }
    void setVoxTypeValue(int value) { setVoxType(static_cast<playmodes>(value)); }

    playmodes voxType_ = VT_EURISTIC;
};
