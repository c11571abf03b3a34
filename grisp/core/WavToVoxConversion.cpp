#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByteFile.h"
#include "ConversionTexts.h"
#include "ErrorSite.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "WavFile.h"

#include <string>

namespace grisp {

namespace {

using conversion::SameFile;

Result writeVox(const std::string& wav, const std::string& vox, const WavToVoxOptions& options, ErrorSite& site)
{
    WavReader reader;
    const Result opened = reader.open(wav);
    if (!opened) return opened;
    const SampleFormat& format = reader.format();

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
    if (options.raw) {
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
        site.at(vox);
        encoder.finish();
    }

    buffered.flush();
    output.commit();
    site.at(wav);
    const int64_t missing = reader.missingBytes();
    reader.close();
    if (missing > 0) return Result::warning("data ends " + std::to_string(missing) + " bytes early", wav);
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
