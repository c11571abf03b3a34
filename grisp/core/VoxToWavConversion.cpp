#include "Conversions.h"

#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ConversionTexts.h"
#include "ErrorSite.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "WavFile.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace grisp {

namespace {

using conversion::SameFile;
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
    // This conversion's own blocks: conversions may run side by side.
    uint8_t codes[1024];
    uint8_t samples[2048];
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
    OutputFile output = wav == StandardStream ? OutputFile::standardOutput() : OutputFile::open(wav);
    OutputBuffer buffered(output.file());
    uint8_t header[wav::HeaderSize];
    wav::makeHeader(header, rate, sizeKnown ? std::optional<uint64_t>(announced) : std::nullopt);
    buffered.write(header, wav::HeaderSize);

    constexpr int block = static_cast<int>(sizeof codes);
    uint64_t total = 0;
    int n;
    do {
        site.at(vox);
        n = reader.read(codes, block);
        site.at(wav);
        if (kind == VoxKind::Pcm) {
            buffered.write(codes, n);
            total += n;
        } else {
            DecodeBlock(codes, samples, state, n);
            buffered.write(samples, 2 * n);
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

} // namespace

Result convertVoxToWav(const std::string& vox, const std::string& wav, const VoxToWavOptions& options)
{
    const int32_t rate = options.rate;
    VoxKind kind = options.kind;
    ErrorSite site(vox);
    try {
        ByteFile input = vox == StandardStream ? ByteFile::standardInput()
                                               : ByteFile::openExisting(vox, ByteFile::Access::ReadOnly);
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

} // namespace grisp
