#include "TGrisper.h"

#include "ClassifyVox.h"
#include "Conversions.h"
#include "DeliverResult.h"

#include <QFile>

using namespace grisp;

namespace {

// The core takes paths as the bytes the system sees.
std::string pathBytes(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

static_assert(VoxKind(VT_ADPCM) == VoxKind::Adpcm && VoxKind(VT_PCM) == VoxKind::Pcm
              && VoxKind(VT_EURISTIC) == VoxKind::Guess);

} // namespace

TGrisper::TGrisper(QObject* owner) : QObject(owner)
{
    voxType_ = VT_EURISTIC;
}

void TGrisper::setVoxType(playmodes value)
{
    if (voxType_ != value) voxType_ = value;
}

bool TGrisper::Classify(const QString& name, playmodes& kind)
{
    VoxGuess guess = VoxGuess::Riff;
    if (!deliver(classifyVox(pathBytes(name), guess))) return false;
    if (guess == VoxGuess::Riff) return false;
    kind = guess == VoxGuess::Pcm ? VT_PCM : VT_ADPCM;
    return true;
}

void TGrisper::VoxToWav(const QString& vox, const QString& wav, int32_t rate)
{
    deliver(convertVoxToWav(pathBytes(vox), pathBytes(wav), rate, static_cast<VoxKind>(voxType_)));
}

void TGrisper::WavToVox(const QString& wav, const QString& vox)
{
    deliver(convertWavToVox(pathBytes(wav), pathBytes(vox)));
}

void TGrisper::setWaveOut(TEnhWaveOut* value)
{
    if (waveOut_ != value) waveOut_ = value;
}

void TGrisper::setWaveIn(TEnhWaveIn* value)
{
    if (waveIn_ != value) waveIn_ = value;
}

bool TGrisper::Play(const QString& name)
{
    return playback_.play(waveOut_, name, voxType_);
}

bool TGrisper::StartRecording(const QString& name, bool raw)
{
    // The device may outlive this component and still deliver: then nothing is written.
    const QPointer<TGrisper> self(this);
    return recording_.start(waveIn_, name, raw, [self](QObject* sender, const uint8_t* data, int32_t size) {
        if (self) self->RecorderData(sender, data, size);
    });
}

void TGrisper::StopRecording()
{
    if (waveIn_) recording_.stop(waveIn_);
}

void TGrisper::RecorderData(QObject*, const uint8_t* data, int32_t size)
{
    recording_.data(data, size);
}
