#include "TGrisper.h"

#include "ByteFile.h"
#include "Conversions.h"
#include "Dialogs.h"
#include "UnitBuffers.h"

#include <cstring>

using namespace grisp;

namespace {

// The output of a conversion must not be its input: creating the output would empty it.
bool refuseSameFile(const QString& input, const QString& output)
{
    if (!ByteFile::sameFile(input, output)) return false;
    ShowMessage(QStringLiteral("Output file is the input file"));
    return true;
}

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
    ByteFile file = ByteFile::openExisting(name, ByteFile::Access::ReadOnly);
    const int n = file.read(BlockBuffer, sizeof BlockBuffer);
    // Only bytes really read take part: a short file never tests as RIFF on stale contents.
    if (n >= 4 && std::memcmp(BlockBuffer, "RIFF", 4) == 0) {
        file.close();
        return false;
    }
    // Neighbouring PCM samples differ little; ADPCM codes jump about.
    int32_t sum = 2147483647;
    if (n == static_cast<int>(sizeof BlockBuffer)) {
        sum = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const int d = BlockBuffer[i] - BlockBuffer[i + 1];
            sum += d < 0 ? -d : d;
        }
    }
    kind = sum <= 40000 ? VT_PCM : VT_ADPCM;
    file.close();
    return true;
}

void TGrisper::VoxToWav(const QString& vox, const QString& wav, int32_t rate)
{
    playmodes kind = voxType_;
    if (voxType_ == VT_EURISTIC && !Classify(vox, kind)) {
        ShowMessage(QStringLiteral("Input file is not a dialogic kind VOX"));
        return;
    }
    if (refuseSameFile(vox, wav)) return;
    ConvertVoxToWav(vox, wav, rate, kind);
}

void TGrisper::WavToVox(const QString& wav, const QString& vox)
{
    if (refuseSameFile(wav, vox)) return;
    ConvertWavToVox(wav, vox);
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
        return Result::inOut(error.ErrorCode(), error.what(), name.toStdString());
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
    if (!started && !waveIn_) {
        ShowMessage(QString::fromStdString(started.text()));
        return false;
    }
    return true;
}

Result TGrisper::startRecordingFile(const QString& name, bool raw)
{
    Result started;
    try {
        started = beginRecording(name, raw);
    } catch (const EInOutError& error) {
        return Result::inOut(error.ErrorCode(), error.what(), name.toStdString());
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
