/*
 * Joins file conversion, playback and recording in one Qt object and routes the wave components'
 * events to them. Conversions and StartRecording hand their Result to deliver, which shows or
 * throws a failure, while playFile and startRecordingFile return it to the caller. Wave components
 * are held by weak pointers, and the handlers installed on them hold this object weakly too, so
 * either side may be destroyed first.
 */
#include "TGrisper.h"

#include "ClassifyVox.h"
#include "Conversions.h"
#include "DeliverResult.h"
#include "FileNames.h"
#include "UnitState.h"


using namespace grisp;

namespace {

// Classify and VoxToWav cast between the two enums, so renumbering one of them has to stop the
// build here.
static_assert(VoxKind(VT_ADPCM) == VoxKind::Adpcm && VoxKind(VT_PCM) == VoxKind::Pcm
              && VoxKind(VT_EURISTIC) == VoxKind::Guess && VoxKind(VT_ULAW) == VoxKind::Ulaw
              && VoxKind(VT_ALAW) == VoxKind::Alaw && VoxKind(VT_SLN) == VoxKind::Sln && VoxKind(VT_GSM) == VoxKind::Gsm);

} // namespace

TGrisper::TGrisper(QObject* owner) : QObject(owner)
{
    voxType_ = VT_EURISTIC;
}

void TGrisper::setVoxType(playmodes value)
{
    // The VoxType property casts its int unchecked, so a number above VT_GSM can arrive here.
    if (value > VT_GSM) return;
    if (voxType_ != value) voxType_ = value;
}

void TGrisper::reportDeviceLost(const QObject* device)
{
    // Only an active device can share the outage. The lost one may still be listed, since
    // LossReports passes over it.
    const QObject* out = waveOut_ && waveOut_->Active() ? waveOut_.data() : nullptr;
    const QObject* in = waveIn_ && waveIn_->Active() ? waveIn_.data() : nullptr;
    if (losses_.lost(device, {out, in})) ShowMessage(QStringLiteral("Sound device lost"));
    // Emitted for every loss, including one whose message was held back as part of the same
    // outage.
    emit deviceLost();
}

bool TGrisper::Classify(const QString& name, playmodes& kind)
{
    AdpcmVariant variant = AdpcmVariant::Dialogic;
    return Classify(name, kind, variant);
}

bool TGrisper::Classify(const QString& name, playmodes& kind, AdpcmVariant& variant)
{
    VoxGuess guess = VoxGuess::Riff;
    AdpcmVariant chosen = AdpcmVariant::Dialogic;
    if (!deliver(classifyVox(fileNameBytes(name), guess, &chosen))) return false;
    if (guess == VoxGuess::Riff) return false;
    const VoxKind guessed = kindGuessed(guess);
    // An unrecognised file comes back as VoxKind::Guess, which a plain cast would turn into
    // VT_EURISTIC, a mode and not a result.
    kind = guessed == VoxKind::Guess ? VT_UNKNOWN : static_cast<playmodes>(guessed);
    variant = chosen;
    return true;
}

void TGrisper::VoxToWav(const QString& vox, const QString& wav, int32_t rate)
{
    VoxToWavOptions options;
    options.rate = rate;
    options.kind = static_cast<VoxKind>(voxType_);
    // Guessing, ADPCM is converted with the reconstruction it plays with.
    if (voxType_ == VT_EURISTIC) options.variant = VariantChoice::Auto;
    // The returned bool is dropped: an input problem reaches the user as a message, a file error
    // reaches the caller as an exception.
    deliver(convertVoxToWav(fileNameBytes(vox), fileNameBytes(wav), options));
}

void TGrisper::WavToVox(const QString& wav, const QString& vox, int32_t otherRatesTo)
{
    // A raw recording makes later conversions raw too, until a recording starts without raw.
    WavToVoxOptions options;
    options.raw = unitState().StoreRawPcm;
    options.otherRatesTo = otherRatesTo;
    deliver(convertWavToVox(fileNameBytes(wav), fileNameBytes(vox), options));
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
        // A component replaced by setWaveOut keeps this handler, so the sender is compared to keep
        // its late reports out of the current playback's count.
        if (self && self->waveOut_ == sender) self->playback_.blockDone(*self->waveOut_);
    };
    waveOut.OnClose = [self](QObject* sender) {
        if (!self || self->waveOut_ != sender) return;
        // A lost device must not go to closed(), which would take it off the covered list and have
        // one outage told twice.
        if (self->waveOut_->Lost()) self->playback_.deviceLost();
        else self->losses_.closed(sender);
    };
}

void TGrisper::listenTo(TEnhWaveIn& waveIn)
{
    waveIn.OnData = dataHandler();
    const QPointer<TGrisper> self(this);
    waveIn.OnClose = [self](QObject* sender) {
        if (!self) return;
        if (!static_cast<TEnhWaveIn*>(sender)->Lost()) self->losses_.closed(sender);
        self->recording_.deviceClosed(sender);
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
    // submitted is also true when the device did not open, so this returns true there, while
    // playFile reports the failure.
    return playback_.play(waveOut_, name, voxType_).submitted;
}

bool TGrisper::PlayFrom(const QString& name, qint64 firstSample)
{
    return playback_.play(waveOut_, name, voxType_, firstSample).submitted;
}

Result TGrisper::playFile(const QString& name)
{
    try {
        return playback_.play(waveOut_, name, voxType_).result;
    } catch (const EInOutError& error) {
        return Result::inOut(error.ErrorCode(), error.what(), fileNameBytes(name));
    }
}

Result TGrisper::beginRecording(const QString& name, bool raw, qint64 sampleLimit)
{
    return recording_.start(waveIn_, name, raw, dataHandler(), sampleLimit);
}

bool TGrisper::StartRecording(const QString& name, bool raw)
{
    return deliver(beginRecording(name, raw, 0));
}

Result TGrisper::startRecordingFile(const QString& name, bool raw, qint64 sampleLimit)
{
    try {
        return beginRecording(name, raw, sampleLimit);
    } catch (const EInOutError& error) {
        return Result::inOut(error.ErrorCode(), error.what(), fileNameBytes(name));
    }
}

void TGrisper::StopRecording()
{
    if (waveIn_) recording_.stop(waveIn_);
}

void TGrisper::RecorderData(QObject*, const uint8_t* data, int32_t size)
{
    // Taken before data(), which can end the recording at its sample limit; the buffer that ends
    // it is still emitted.
    const bool wasRecording = recording_.recording();
    recording_.data(data, size);
    if (wasRecording && size > 0) emit recordedBlock(data, size);
}
