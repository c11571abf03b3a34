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
    if (waveOut_ == value) return;
    waveOut_ = value;
    if (value) listenTo(*value);
}

void TGrisper::setWaveIn(TEnhWaveIn* value)
{
    if (waveIn_ == value) return;
    waveIn_ = value;
    if (value) listenTo(*value);
}

void TGrisper::listenTo(TEnhWaveOut& waveOut)
{
    const QPointer<TGrisper> self(this);
    waveOut.OnDone = [self](QObject* sender) {
        if (self && self->waveOut_ == sender) self->playback_.blockDone(*self->waveOut_);
    };
}

void TGrisper::listenTo(TEnhWaveIn& waveIn)
{
    waveIn.OnData = dataHandler();
    const QPointer<TGrisper> self(this);
    waveIn.OnClose = [self](QObject* sender) {
        if (self) self->recording_.deviceClosed(sender);
    };
}

// The device may outlive this component and still deliver: then nothing is written.
TEWDataEvent TGrisper::dataHandler()
{
    const QPointer<TGrisper> self(this);
    return [self](QObject* sender, const uint8_t* data, int32_t size) {
        if (self) self->RecorderData(sender, data, size);
    };
}

bool TGrisper::Play(const QString& name)
{
    return playback_.play(waveOut_, name, voxType_).submitted;
}

Result TGrisper::playFile(const QString& name)
{
    try {
        return playback_.play(waveOut_, name, voxType_).result;
    } catch (const EInOutError& error) {
        return Result::inOut(error.ErrorCode(), error.what(), pathBytes(name));
    }
}

Result TGrisper::beginRecording(const QString& name, bool raw)
{
    return recording_.start(waveIn_, name, raw, dataHandler());
}

bool TGrisper::StartRecording(const QString& name, bool raw)
{
    const Result started = beginRecording(name, raw);
    // A missing WaveIn is the one refusal; a recording whose device did not open runs on until
    // it is stopped, as it always has.
    if (!started && !waveIn_) return deliver(started);
    return true;
}

Result TGrisper::startRecordingFile(const QString& name, bool raw)
{
    Result started;
    try {
        started = beginRecording(name, raw);
    } catch (const EInOutError& error) {
        return Result::inOut(error.ErrorCode(), error.what(), pathBytes(name));
    }
    // Without a device nothing will ever arrive: the recording ends at once with an empty file.
    if (!started && waveIn_ && recording_.recording()) StopRecording();
    return started;
}

void TGrisper::StopRecording()
{
    if (waveIn_) recording_.stop(waveIn_);
}

void TGrisper::RecorderData(QObject*, const uint8_t* data, int32_t size)
{
    recording_.data(data, size);
}
