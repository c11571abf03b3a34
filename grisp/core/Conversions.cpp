#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ErrorSite.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"
#include "UnitState.h"
#include "WavFile.h"

namespace grisp {

namespace {

constexpr const char* SameFile = "Output file is the input file";

// The files are closed by the time an I/O error reaches the caller's handler.
void writeWav(const std::string& vox, const std::string& wav, int32_t rate, VoxKind kind, ErrorSite& site)
{
    UnitState& unit = unitState();
    wav::setRate(unit.WavHeader, rate);
    AdpcmState state;

    ByteFile input = ByteFile::openExisting(vox, ByteFile::Access::ReadOnly);
    InputBuffer reader(input);
    site.at(wav);
    ByteFile output = ByteFile::create(wav);
    OutputBuffer buffered(output);
    buffered.write(unit.WavHeader, wav::HeaderSize);

    constexpr int block = static_cast<int>(sizeof unit.BlockBuffer);
    uint64_t total = 0;
    int n;
    do {
        site.at(vox);
        n = reader.read(unit.BlockBuffer, block);
        site.at(wav);
        if (kind == VoxKind::Pcm) {
            buffered.write(unit.BlockBuffer, n);
            total += n;
        } else {
            DecodeBlock(unit.BlockBuffer, unit.SampleBuffer, state, n);
            buffered.write(unit.SampleBuffer, 2 * n);
            total += 2 * n;
        }
    } while (n == block);

    buffered.flush();
    output.seek(0);
    wav::setSizes(unit.WavHeader, total);
    output.write(unit.WavHeader, wav::HeaderSize);

    site.at(vox);
    input.close();
    site.at(wav);
    output.close();
}

Result writeVox(const std::string& wav, const std::string& vox, ErrorSite& site)
{
    WavReader reader;
    const Result opened = reader.open(wav);
    if (!opened) return opened;
    const SampleFormat& format = reader.format();

    UnitState& unit = unitState();
    site.at(vox);
    ByteFile output = ByteFile::create(vox);
    OutputBuffer buffered(output);
    AdpcmState state;
    SampleConverter converter(format);
    // 8-bit mono data are the samples themselves: they are read straight to where they are coded.
    const bool direct =
        format.coding == SampleFormat::Coding::Pcm && format.bytesPerSample == 1 && format.channels == 1;
    uint8_t* const samples = unit.SampleBuffer;
    constexpr int block = static_cast<int>(sizeof unit.SampleBuffer);

    // The reader stops at the data chunk's declared end, or earlier at the end of the file.
    int n;
    if (unit.StoreRawPcm) {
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
        BatchEncoder encoder(buffered, state);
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
    output.close();
    site.at(wav);
    reader.close();
    return Result::success();
}

} // namespace

Result convertVoxToWav(const std::string& vox, const std::string& wav, int32_t rate, VoxKind kind)
{
    if (kind == VoxKind::Guess) {
        VoxGuess guess;
        const Result guessed = classifyVox(vox, guess);
        if (!guessed) return guessed;
        if (guess == VoxGuess::Riff) return Result::input("Input file is not a dialogic kind VOX", vox);
        kind = guess == VoxGuess::Pcm ? VoxKind::Pcm : VoxKind::Adpcm;
    }
    // Creating the output would empty the input.
    if (ByteFile::sameFile(vox, wav)) return Result::input(SameFile, wav);
    ErrorSite site(vox);
    try {
        writeWav(vox, wav, rate, kind, site);
    } catch (const EInOutError& error) {
        return site.failure(error);
    }
    return Result::success();
}

Result convertWavToVox(const std::string& wav, const std::string& vox)
{
    if (ByteFile::sameFile(wav, vox)) return Result::input(SameFile, vox);
    ErrorSite site(wav);
    try {
        return writeVox(wav, vox, site);
    } catch (const EInOutError& error) {
        return site.failure(error);
    }
}

} // namespace grisp
