#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ErrorSite.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "UnitState.h"
#include "WavFile.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace grisp {

namespace {

constexpr const char* SameFile = "Output file is the input file";
constexpr const char* TooLarge = "Output too large for a WAV file";

// A WAV file's sizes are 32-bit fields: the RIFF size counts the data and 36 header bytes.
constexpr uint64_t MostWavData = 0xFFFFFFFFu - wav::RiffSizeOverData;

// Thrown inside a conversion to end it with a fixed message; the output is discarded.
struct InputProblem {
    const char* text;
    const std::string& file;
};

// The files are closed, and an unfinished output removed, by the time an error reaches the caller.
void writeWav(ByteFile& input, std::vector<uint8_t> start, const std::string& vox, const std::string& wav,
              int32_t rate, VoxKind kind, ErrorSite& site)
{
    UnitState& unit = unitState();
    AdpcmState state;
    // A regular input tells the data size before anything is written: the header is final at
    // once, and an output too large for a WAV file is refused before it exists.
    const int64_t inputSize = input.regularSize();
    const uint64_t perByte = kind == VoxKind::Pcm ? 1 : 2;
    const bool sizeKnown = inputSize >= 0;
    const uint64_t announced = sizeKnown ? perByte * static_cast<uint64_t>(inputSize) : 0;
    if (announced > MostWavData) throw InputProblem{TooLarge, wav};

    InputBuffer reader(input, std::move(start));
    site.at(wav);
    OutputFile output = OutputFile::open(wav);
    OutputBuffer buffered(output.file());
    uint8_t header[wav::HeaderSize];
    wav::makeHeader(header, rate, sizeKnown ? std::optional<uint64_t>(announced) : std::nullopt);
    buffered.write(header, wav::HeaderSize);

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
        if (total > MostWavData) throw InputProblem{TooLarge, wav};
    } while (n == block);

    buffered.flush();
    // A size learnt only now (a pipe, or a file that changed while read) is written where the
    // output can seek; an output that cannot keeps the placeholder sizes.
    if ((!sizeKnown || total != announced) && output.file().canSeek()) {
        wav::makeHeader(header, rate, total);
        output.file().seek(0);
        output.file().write(header, wav::HeaderSize);
    }
    output.commit();
    site.at(vox);
    input.close();
}

Result writeVox(const std::string& wav, const std::string& vox, ErrorSite& site)
{
    WavReader reader;
    const Result opened = reader.open(wav);
    if (!opened) return opened;
    const SampleFormat& format = reader.format();

    UnitState& unit = unitState();
    site.at(vox);
    OutputFile output = OutputFile::open(vox);
    OutputBuffer buffered(output.file());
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
    output.commit();
    site.at(wav);
    const int64_t missing = reader.missingBytes();
    reader.close();
    if (missing > 0) return Result::warning("data ends " + std::to_string(missing) + " bytes early", wav);
    return Result::success();
}

} // namespace

Result convertVoxToWav(const std::string& vox, const std::string& wav, int32_t rate, VoxKind kind)
{
    ErrorSite site(vox);
    try {
        ByteFile input = ByteFile::openExisting(vox, ByteFile::Access::ReadOnly);
        // A folder opens but cannot be read: refused before any output exists.
        if (input.isFolder()) throw ByteFile::errorFor(EISDIR, vox);
        // The guess and the conversion read the same open file; what the guess read is kept.
        std::vector<uint8_t> start;
        if (kind == VoxKind::Guess) {
            const VoxGuess guess = guessVox(input, start);
            if (guess == VoxGuess::Riff) return Result::input("Input file is not a dialogic kind VOX", vox);
            kind = guess == VoxGuess::Pcm ? VoxKind::Pcm : VoxKind::Adpcm;
        }
        // Writing the output would destroy the input.
        if (ByteFile::sameFile(vox, wav)) return Result::input(SameFile, wav);
        writeWav(input, std::move(start), vox, wav, rate, kind, site);
    } catch (const EInOutError& error) {
        return site.failure(error);
    } catch (const InputProblem& problem) {
        return Result::input(problem.text, problem.file);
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
