#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByteFile.h"
#include "ConversionTexts.h"
#include "FileError.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "Resampler.h"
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

// The samples of a WAV file's data as one mono stream of unsigned samples of the resolution
// asked for (8 bits for raw PCM, 12 for the ADPCM encoder): read, the channels mixed, resampled
// where the rate changes. Every read error is about the WAV file.
class WavSampleSource {
public:
    WavSampleSource(WavReader& reader, const std::string& wav, int bits, Resampler* resampler)
        : reader_(reader), wav_(wav), bits_(bits), converter_(reader.format(), bits), resampler_(resampler),
          data_(std::make_unique_for_overwrite<uint8_t[]>(Block))
    {
        if (resampler_) mixed_ = std::make_unique_for_overwrite<float[]>(Block);
    }

    // Reads the next block and hands its samples to the sink, which gives room for them
    // (uint16_t* room(int count), count at most Block) and takes them (added(int count)); false
    // when the data have ended (and all they gave has been handed on).
    template <class Sink>
    bool next(Sink& sink)
    {
        if (ended_) return false;
        if constexpr (Sink::TakesBytes) {
            if (sink.readsByPosition()) return nextByPosition(sink);
            if (sink.takesBytes()) {
                // The sink converts the bytes itself, inside the encoder's threads.
                uint8_t* const room = sink.byteRoom(Block);
                const int n = onFile(wav_, [&] { return reader_.read(room, Block); });
                dataBytes_ += n;
                ended_ = n < Block;
                if (n > 0) sink.bytesAdded(n);
                return true;
            }
        }
        const int n = onFile(wav_, [&] { return reader_.read(data_.get(), Block); });
        dataBytes_ += n;
        ended_ = n < Block;
        if (!resampler_) {
            // A block of n bytes gives at most n samples.
            if (n > 0) sink.added(converter_.convert(data_.get(), n, sink.room(n)));
            return true;
        }
        const auto quantised = [&](const float* values, size_t count) {
            uint16_t* const room = sink.room(static_cast<int>(count));
            for (size_t i = 0; i < count; ++i) room[i] = SampleConverter::quantise(values[i], bits_);
            sink.added(static_cast<int>(count));
        };
        const int frames = converter_.mix(data_.get(), n, mixed_.get());
        resampler_->push(mixed_.get(), static_cast<size_t>(frames), quantised);
        if (ended_) resampler_->finish(quantised);
        // A failed resampler gives no more: reading on would only be thrown away.
        if (resampler_->failed()) ended_ = true;
        return true;
    }

    // A batch of frames read by the encoder's threads themselves, from where the data stand;
    // the data end where the file holds less than a batch, or a read comes short. The first
    // batch takes the file as large as it was when it opened; each one after it looks again.
    template <class Sink>
    bool nextByPosition(Sink& sink)
    {
        const int frameBytes = reader_.format().frameBytes();
        if (positionalBatches_++ > 0) onFile(wav_, [&] { reader_.lookAtSize(); });
        const int64_t available = reader_.bytesAvailable();
        const int64_t whole = available / frameBytes;
        const bool last = whole <= sink.batchFrames();
        const int64_t at = reader_.position();
        const BatchEncoder::ReadAt read = [this](int64_t offset, void* data, int count) {
            return reader_.readAt(offset, data, count);
        };
        const BatchEncoder::Taken taken =
            sink.encodeAt(read, converter_, frameBytes, at, std::min(whole, sink.batchFrames()), last);
        // At the end, the bytes of a frame cut short are read too, and give no sample.
        const int64_t bytes = last && !taken.dataEnded && !taken.error ? available : taken.end - at;
        reader_.skip(bytes);
        dataBytes_ += bytes;
        if (taken.error) onFile(wav_, [&] { std::rethrow_exception(taken.error); });
        ended_ = last || taken.dataEnded;
        return true;
    }

    // Data bytes read so far.
    int64_t dataBytes() const { return dataBytes_; }
    // What the samples are made with; for a sink that takes bytes when nothing is resampled.
    const SampleConverter& converter() const { return converter_; }
    bool resamples() const { return resampler_ != nullptr; }

    // Large enough that a block is one read of the file; less than BatchEncoder's batch.
    static constexpr int Block = 32 * 1024;
    static_assert(Block <= BatchEncoder::MaxBytes);

private:
    WavReader& reader_;
    const std::string& wav_;
    const int bits_;
    SampleConverter converter_;
    Resampler* resampler_;
    std::unique_ptr<uint8_t[]> data_;
    std::unique_ptr<float[]> mixed_;
    int64_t dataBytes_ = 0;
    int64_t positionalBatches_ = 0;
    bool ended_ = false;
};

// Where the samples go: raw 8-bit PCM bytes, or ADPCM codes from the 12-bit samples. Every
// write error is about the VOX file.
class RawSink {
public:
    static constexpr int Bits = 8;
    static constexpr bool TakesBytes = false;
    RawSink(OutputBuffer& output, const std::string& vox)
        : output_(output), vox_(vox), samples_(std::make_unique_for_overwrite<uint16_t[]>(WavSampleSource::Block)),
          bytes_(std::make_unique_for_overwrite<uint8_t[]>(WavSampleSource::Block))
    {
    }
    uint16_t* room(int) { return samples_.get(); }
    void added(int count)
    {
        std::copy(samples_.get(), samples_.get() + count, bytes_.get());
        onFile(vox_, [&] { output_.write(bytes_.get(), count); });
        written_ += count;
    }
    void finish() {}
    int64_t samples() const { return written_; }

private:
    OutputBuffer& output_;
    const std::string& vox_;
    std::unique_ptr<uint16_t[]> samples_;
    std::unique_ptr<uint8_t[]> bytes_;
    int64_t written_ = 0;
};

// Mu-law, A-law, 16-bit linear or GSM from the source's own 16-bit samples (wider ones rounded to
// the nearest), so a 16-bit WAV coded as linear keeps every sample.
class TelephonySink {
public:
    static constexpr int Bits = 16;
    static constexpr bool TakesBytes = false;
    TelephonySink(OutputBuffer& output, const std::string& vox, VoxKind coding)
        : output_(output), vox_(vox), encoder_(coding),
          samples_(std::make_unique_for_overwrite<uint16_t[]>(WavSampleSource::Block)),
          wide_(std::make_unique_for_overwrite<int16_t[]>(WavSampleSource::Block)),
          bytes_(std::make_unique_for_overwrite<uint8_t[]>(TelephonyEncoder::mostBytes(WavSampleSource::Block)))
    {
    }
    uint16_t* room(int) { return samples_.get(); }
    void added(int count)
    {
        // The source's samples are unsigned, 32768 for silence.
        for (int i = 0; i < count; ++i) wide_[i] = static_cast<int16_t>(samples_[i] ^ 0x8000);
        write(encoder_.encode(wide_.get(), static_cast<size_t>(count), bytes_.get()));
        written_ += count;
    }
    void finish() { write(encoder_.finish(bytes_.get())); }
    int64_t samples() const { return written_; }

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

class AdpcmSink {
public:
    static constexpr int Bits = 12;
    static constexpr bool TakesBytes = true;
    AdpcmSink(OutputBuffer& output, const std::string& vox, const WavToVoxOptions& options)
        : vox_(vox), encoder_(output, state_, plan(options))
    {
    }
    // Reading the WAV's frames by position, inside the encoder's threads (see
    // BatchEncoder::encodeAt).
    // bytes: the data's, in frames of frameBytes.
    struct ByPosition {
        int64_t bytes;
        int frameBytes;
    };
    AdpcmSink(OutputBuffer& output, const std::string& vox, const WavToVoxOptions& options, ByPosition data)
        : vox_(vox), encoder_(output, state_, positionalPlan(options, data.bytes, data.frameBytes)),
          readsByPosition_(true)
    {
    }
    // Taking the WAV's bytes, converted by converter inside the encoder's threads.
    AdpcmSink(OutputBuffer& output, const std::string& vox, const WavToVoxOptions& options,
              const SampleConverter& converter, int frameBytes)
        : vox_(vox), encoder_(output, state_, plan(options), converter, frameBytes), takesBytes_(true)
    {
    }
    uint8_t* byteRoom(int count)
    {
        return onFile(vox_, [&] { return encoder_.byteRoom(count); });
    }
    void bytesAdded(int count) { encoder_.bytesAdded(count); }
    bool takesBytes() const { return takesBytes_; }
    // Reading by position, inside the encoder's threads (see BatchEncoder::encodeAt).
    bool readsByPosition() const { return readsByPosition_; }
    int64_t batchFrames() const { return encoder_.batchFrames(); }
    BatchEncoder::Taken encodeAt(const BatchEncoder::ReadAt& read, const SampleConverter& converter, int frameBytes,
                                 int64_t at, int64_t frames, bool last)
    {
        return onFile(vox_, [&] { return encoder_.encodeAt(read, converter, frameBytes, at, frames, last); });
    }
    // The samples go straight into the encoder's batch.
    uint16_t* room(int count)
    {
        return onFile(vox_, [&] { return encoder_.room(count); });
    }
    void added(int count) { encoder_.added(count); }
    void finish()
    {
        onFile(vox_, [&] { encoder_.finish(); });
    }
    int64_t samples() const { return encoder_.samples(); }

private:
    static ParallelPlan plan(const WavToVoxOptions& options)
    {
        ParallelPlan plan = ParallelPlan::forThisMachine();
        if (options.encoderThreads > 0) plan.threads = options.encoderThreads;
        plan.variant = options.variant;
        return plan;
    }

    // On large data, shorter segments than usual: the reads run side by side only where a batch
    // is cut, and the first batches (which double in size) would otherwise go to one thread each.
    // The run-in each segment costs stays in those first batches. Smaller data keep the usual
    // segments, and so start no threads, whose start would cost more than they save
    // (docs/performance.md has the measurements).
    static ParallelPlan positionalPlan(const WavToVoxOptions& options, int64_t bytes, int frameBytes)
    {
        ParallelPlan positional = plan(options);
        if (bytes / frameBytes >= 1024 * 1024 || bytes >= 16 * 1024 * 1024)
            positional.minimumSegment = std::min(positional.minimumSegment, 32 * 1024);
        return positional;
    }

    const std::string& vox_;
    AdpcmState state_;
    // What it still holds when a read fails reaches the output buffer as it goes.
    BatchEncoder encoder_;
    bool takesBytes_ = false;
    bool readsByPosition_ = false;
};

template <class Sink>
void pump(WavSampleSource& source, Sink& sink)
{
    while (source.next(sink)) {
    }
    sink.finish();
}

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
        const int bits = raw ? RawSink::Bits : telephony ? TelephonySink::Bits : AdpcmSink::Bits;
        WavSampleSource source(reader, wav, bits, resampler ? &*resampler : nullptr);
        if (telephony) {
            TelephonySink sink(buffered, vox, options.coding);
            pump(source, sink);
            samples = sink.samples();
        } else if (raw) {
            RawSink sink(buffered, vox);
            pump(source, sink);
            samples = sink.samples();
        } else if (!source.resamples() && reader.readsByPosition() && reader.bytesAvailable() > ByPositionAbove) {
            AdpcmSink sink(buffered, vox, options, AdpcmSink::ByPosition{reader.bytesAvailable(), format.frameBytes()});
            pump(source, sink);
            samples = sink.samples();
        } else if (!source.resamples() && format.frameBytes() <= BatchEncoder::MostFrameBytes) {
            AdpcmSink sink(buffered, vox, options, source.converter(), format.frameBytes());
            pump(source, sink);
            samples = sink.samples();
        } else {
            AdpcmSink sink(buffered, vox, options);
            pump(source, sink);
            samples = sink.samples();
        }
        dataBytes = source.dataBytes();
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
