#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByteFile.h"
#include "ConversionTexts.h"
#include "ErrorSite.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "Resampler.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace grisp {

namespace {

using conversion::SameFile;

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

// A resampled value (in the 8-bit scale SampleConverter::mix gives) to the nearest 8-bit sample.
void quantise(const float* values, size_t count, uint8_t* samples)
{
    for (size_t i = 0; i < count; ++i) {
        const float level = std::floor(values[i] * 128.0f + 0.5f) + 128.0f;
        samples[i] = static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f));
    }
}

// Reads the data, mixes each frame to one float value, resamples them and hands the 8-bit
// samples to put(const uint8_t*, size_t) in bounded pieces.
template <class Put>
void resampleData(WavReader& reader, SampleConverter& converter, Resampler& resampler, ErrorSite& site,
                  const std::string& wav, const std::string& vox, Put&& put)
{
    constexpr int block = 16 * 1024;
    const auto data = std::make_unique<uint8_t[]>(block);
    const auto mixed = std::make_unique<float[]>(block);
    const auto samples = std::make_unique<uint8_t[]>(Resampler::Room);
    const auto quantised = [&](const float* values, size_t count) {
        quantise(values, count, samples.get());
        put(samples.get(), count);
    };
    int n;
    do {
        site.at(wav);
        n = reader.read(data.get(), block);
        const int frames = converter.mix(data.get(), n, mixed.get());
        site.at(vox);
        resampler.push(mixed.get(), static_cast<size_t>(frames), quantised);
    } while (n == block);
    site.at(vox);
    resampler.finish(quantised);
}

Result writeVox(const std::string& wav, const std::string& vox, const WavToVoxOptions& options, ErrorSite& site)
{
    WavReader reader;
    const Result opened = reader.open(wav);
    if (!opened) return opened;
    const SampleFormat& format = reader.format();
    const uint32_t rate = targetRate(format.rate, options);
    std::optional<Resampler> resampler;
    if (rate != format.rate) {
        resampler.emplace(format.rate, rate);
        if (!resampler->ok()) return Result::input("Unsupported WAVE format", wav);
    }

    site.at(vox);
    OutputFile output = vox == StandardStream ? OutputFile::standardOutput() : OutputFile::open(vox);
    OutputBuffer buffered(output.file());
    AdpcmState state;
    SampleConverter converter(format);
    // 8-bit mono data are the samples themselves: they are read straight to where they are coded.
    const bool direct =
        format.coding == SampleFormat::Coding::Pcm && format.bytesPerSample == 1 && format.channels == 1;
    // This conversion's own block: conversions may run side by side.
    uint8_t samples[2048];
    constexpr int block = static_cast<int>(sizeof samples);

    // The reader stops at the data chunk's declared end, or earlier at the end of the file.
    int n;
    if (options.raw && resampler) {
        resampleData(reader, converter, *resampler, site, wav, vox,
                     [&](const uint8_t* out, size_t count) { buffered.write(out, static_cast<int>(count)); });
    } else if (options.raw) {
        uint8_t mixed[block];
        do {
            site.at(wav);
            n = reader.read(samples, block);
            site.at(vox);
            if (direct)
                buffered.write(samples, n);
            else
                buffered.write(mixed, converter.convert(samples, n, mixed));
        } while (n == block);
    } else {
        // Declared after the output buffer, so it is gone first: what it still holds when a read
        // fails reaches the buffer, and through it the file.
        ParallelPlan plan = ParallelPlan::forThisMachine();
        if (options.encoderThreads > 0) plan.threads = options.encoderThreads;
        plan.variant = options.variant;
        BatchEncoder encoder(buffered, state, plan);
        if (resampler) {
            resampleData(reader, converter, *resampler, site, wav, vox, [&](const uint8_t* out, size_t count) {
                std::copy(out, out + count, encoder.room(static_cast<int>(count)));
                encoder.added(static_cast<int>(count));
            });
        } else {
            do {
                if (direct) {
                    site.at(vox);
                    uint8_t* const room = encoder.room(block);
                    site.at(wav);
                    n = reader.read(room, block);
                    encoder.added(n);
                } else {
                    site.at(wav);
                    n = reader.read(samples, block);
                    site.at(vox);
                    encoder.added(converter.convert(samples, n, encoder.room(n)));
                }
            } while (n == block);
        }
        site.at(vox);
        encoder.finish();
    }

    buffered.flush();
    output.commit();
    site.at(wav);
    const int64_t missing = reader.missingBytes();
    reader.close();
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
    ErrorSite site(wav);
    try {
        return writeVox(wav, vox, options, site);
    } catch (const EInOutError& error) {
        return site.failure(error);
    }
}

} // namespace grisp
