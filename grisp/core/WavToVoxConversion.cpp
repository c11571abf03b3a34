#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByPositionConversion.h"
#include "ByteFile.h"
#include "ConversionTexts.h"
#include "EncoderPlan.h"
#include "FileError.h"
#include "InOrderConversion.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "Resampler.h"
#include "SampleSink.h"
#include "TelephonyEncoder.h"
#include "WavReader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace grisp {

namespace {

using conversion::SameFile;

// The rates a WAV is taken at without a rate asked for: beyond them a header is damaged or
// hostile (a rate of 1 would be resampled 8000-fold), not a recording.
constexpr uint32_t LowestRate = 1000;
constexpr uint32_t HighestRate = 384000;
// With a rate asked for, any rate a signed 32-bit field holds (what ffmpeg and the sound APIs
// take) is resampled; above it the header's rate field is a damaged one (0xFFFFFFFF).
constexpr uint32_t HighestResampledRate = 0x7FFFFFFF;

// The rate the VOX is written at: the one asked for, else the WAV's own when it is a VOX rate,
// else otherRatesTo (0: the WAV's own). A WAV whose header leaves the rate unset cannot be
// resampled: its samples are kept as they are.
uint32_t targetRate(uint32_t wavRate, const WavToVoxOptions& options)
{
    if (wavRate == 0) return 0;
    if (options.rate > 0) return static_cast<uint32_t>(options.rate);
    if (wavRate == 6000 || wavRate == 8000 || options.otherRatesTo <= 0) return wavRate;
    return static_cast<uint32_t>(options.otherRatesTo);
}

// Data up to this size are read in order: the RIFF reader's buffer holds most of them already
// from reading the header, and reading them by position would cost a system call more.
constexpr int64_t ByPositionAbove = 64 * 1024;

// Raw 8-bit PCM: the samples are the bytes. Every write error is about the VOX file.
class RawSink final : public SampleSink {
public:
    RawSink(OutputBuffer& output, const std::string& vox)
        : output_(output), vox_(vox),
          samples_(std::make_unique_for_overwrite<uint16_t[]>(InOrderConversion::Block)),
          bytes_(std::make_unique_for_overwrite<uint8_t[]>(InOrderConversion::Block))
    {
    }
    int bits() const override { return 8; }
    uint16_t* room(int) override { return samples_.get(); }
    void added(int count) override
    {
        std::copy(samples_.get(), samples_.get() + count, bytes_.get());
        onFile(vox_, [&] { output_.write(bytes_.get(), count); });
        written_ += count;
    }
    void finish() override {}
    int64_t samples() const override { return written_; }

private:
    OutputBuffer& output_;
    const std::string& vox_;
    std::unique_ptr<uint16_t[]> samples_;
    std::unique_ptr<uint8_t[]> bytes_;
    int64_t written_ = 0;
};

// Mu-law, A-law, 16-bit linear or GSM from the source's own 16-bit samples (wider ones rounded to
// the nearest), so a 16-bit WAV coded as linear keeps every sample. Every write error is about
// the VOX file.
class TelephonySink final : public SampleSink {
public:
    TelephonySink(OutputBuffer& output, const std::string& vox, VoxKind coding)
        : output_(output), vox_(vox), encoder_(coding),
          samples_(std::make_unique_for_overwrite<uint16_t[]>(InOrderConversion::Block)),
          wide_(std::make_unique_for_overwrite<int16_t[]>(InOrderConversion::Block)),
          bytes_(std::make_unique_for_overwrite<uint8_t[]>(TelephonyEncoder::mostBytes(InOrderConversion::Block)))
    {
    }
    int bits() const override { return 16; }
    uint16_t* room(int) override { return samples_.get(); }
    void added(int count) override
    {
        // The source's samples are unsigned, 32768 for silence.
        for (int i = 0; i < count; ++i) wide_[i] = static_cast<int16_t>(samples_[i] ^ 0x8000);
        write(encoder_.encode(wide_.get(), static_cast<size_t>(count), bytes_.get()));
        written_ += count;
    }
    void finish() override { write(encoder_.finish(bytes_.get())); }
    int64_t samples() const override { return written_; }

private:
    void write(size_t bytes)
    {
        if (bytes > 0) onFile(vox_, [&] { output_.write(bytes_.get(), static_cast<int>(bytes)); });
    }

    OutputBuffer& output_;
    const std::string& vox_;
    TelephonyEncoder encoder_;
    std::unique_ptr<uint16_t[]> samples_;
    std::unique_ptr<int16_t[]> wide_;
    std::unique_ptr<uint8_t[]> bytes_;
    int64_t written_ = 0;
};

// ADPCM codes from 12-bit samples, gathered straight into the batch encoder's batches. Every
// write error is about the VOX file.
class AdpcmSink final : public SampleSink {
public:
    AdpcmSink(OutputBuffer& output, const std::string& vox, const WavToVoxOptions& options)
        : vox_(vox), encoder_(output, state_, encoderPlan(options))
    {
    }
    int bits() const override { return 12; }
    uint16_t* room(int count) override
    {
        return onFile(vox_, [&] { return encoder_.room(count); });
    }
    void added(int count) override { encoder_.added(count); }
    void finish() override
    {
        onFile(vox_, [&] { encoder_.finish(); });
    }
    int64_t samples() const override { return encoder_.samples(); }

private:
    const std::string& vox_;
    AdpcmState state_;
    // What it still holds when a read fails reaches the output buffer as it goes.
    BatchEncoder encoder_;
};

Result writeVox(const std::string& wav, const std::string& vox, const WavToVoxOptions& options)
{
    WavReader reader;
    const Result opened = onFile(wav, [&] { return reader.open(wav); });
    if (!opened) return opened;
    const SampleFormat& format = reader.format();
    if (options.rate <= 0 && (format.rate < LowestRate || format.rate > HighestRate))
        return Result::input("Unsupported sample rate", wav)
            .withDetail(std::to_string(format.rate) + " per second; without a rate asked for, "
                        + std::to_string(LowestRate) + " to " + std::to_string(HighestRate) + " are taken");
    if (options.rate > 0 && format.rate > HighestResampledRate)
        return Result::input("Unsupported sample rate", wav)
            .withDetail(std::to_string(format.rate) + " per second; with a rate asked for, 1 to "
                        + std::to_string(HighestResampledRate) + " are taken");
    const uint32_t rate = targetRate(format.rate, options);
    std::optional<Resampler> resampler;
    if (rate != format.rate) {
        resampler.emplace(format.rate, rate);
        if (!resampler->ok())
            return Result::input("Unsupported WAVE format", wav)
                .withDetail("cannot resample " + std::to_string(format.rate) + " to " + std::to_string(rate));
    }

    OutputFile output =
        onFile(vox, [&] { return vox == StandardStream ? OutputFile::standardOutput() : OutputFile::open(vox); });
    int64_t samples = 0;
    int64_t dataBytes = 0;
    {
        OutputBuffer buffered(output.file());
        const bool raw = options.raw || options.coding == VoxKind::Pcm;
        const bool telephony = !raw && options.coding != VoxKind::Adpcm;
        // ADPCM from a regular file is read by position; everything else in order.
        if (!raw && !telephony && !resampler && reader.readsByPosition() && reader.bytesAvailable() > ByPositionAbove) {
            ByPositionConversion conversion(reader, wav, buffered, vox, options);
            dataBytes = conversion.run();
            samples = conversion.samples();
        } else {
            std::unique_ptr<SampleSink> sink;
            if (telephony)
                sink = std::make_unique<TelephonySink>(buffered, vox, options.coding);
            else if (raw)
                sink = std::make_unique<RawSink>(buffered, vox);
            else
                sink = std::make_unique<AdpcmSink>(buffered, vox, options);
            InOrderConversion conversion(reader, wav, sink->bits(), resampler ? &*resampler : nullptr);
            dataBytes = conversion.run(*sink);
            samples = sink->samples();
        }
        onFile(vox, [&] { buffered.flush(); });
    }
    if (resampler && resampler->failed())
        return Result::input("Resampling failed", wav).withDetail(resampler->failure());
    // Data that give no sample (less than one frame, or all of it taken by the filter) are no
    // conversion: the output is not put in place.
    if (dataBytes > 0 && samples == 0)
        return Result::input("The data hold no whole sample frame", wav)
            .withDetail(std::to_string(dataBytes) + " bytes, frames of " + std::to_string(format.frameBytes()));
    onFile(vox, [&] { output.commit(); });
    const uint64_t missing = reader.missingBytes();
    onFile(wav, [&] { reader.close(); });
    // What the user should know: a rate changed that was not asked for, data cut short.
    std::string warning;
    if (rate != format.rate && options.rate <= 0)
        warning = "resampled from " + std::to_string(format.rate) + " to " + std::to_string(rate) + " per second";
    if (missing > 0)
        warning += (warning.empty() ? "" : "; ") + std::string("data ends ") + std::to_string(missing) + " bytes early";
    if (!warning.empty()) return Result::warning(warning, wav);
    return Result::success();
}

} // namespace

Result convertWavToVox(const std::string& wav, const std::string& vox, const WavToVoxOptions& options)
{
    if (ByteFile::sameFile(wav, vox)) return Result::input(SameFile, vox);
    try {
        return writeVox(wav, vox, options);
    } catch (const FileError& error) {
        return error.result();
    }
}

} // namespace grisp
