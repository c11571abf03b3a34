#include "Conversions.h"

#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ConversionTexts.h"
#include "FileError.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "VariantChoice.h"
#include "VoxExcerpt.h"
#include "WavContainer.h"

#include <algorithm>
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

// What the conversion writes, settled before the output is made.
struct Output {
    int32_t rate;
    VoxKind kind; // Adpcm or Pcm
    bool sixteen; // 16-bit samples, else 8-bit
    AdpcmVariant variant;
};

// A block of codes or PCM bytes as the WAV's samples; returns the bytes put in out. 16-bit
// samples are the decoder's 12 bits, (predictor - 2048) * 16, or a PCM byte's (byte - 128) * 256.
int toSamples(const Output& format, const uint8_t* in, int n, AdpcmState& state, uint8_t* out)
{
    if (format.kind == VoxKind::Pcm) {
        if (!format.sixteen) {
            std::copy(in, in + n, out);
            return n;
        }
        // Little-endian: the low byte is 0, the high byte the sample with its sign bit flipped.
        for (int k = 0; k < n; ++k) {
            out[2 * k] = 0;
            out[2 * k + 1] = static_cast<uint8_t>(in[k] ^ 0x80);
        }
        return 2 * n;
    }
    if (!format.sixteen) {
        DecodeBlock(in, out, state, n, format.variant);
        return 2 * n;
    }
    int16_t samples[2 * 1024];
    DecodeBlock16(in, samples, state, n, format.variant);
    for (int k = 0; k < 2 * n; ++k) {
        const auto value = static_cast<uint16_t>(samples[k]);
        out[2 * k] = static_cast<uint8_t>(value);
        out[2 * k + 1] = static_cast<uint8_t>(value >> 8);
    }
    return 4 * n;
}

// The files are closed, and an unfinished output removed, by the time an error reaches the caller.
void writeWav(ByteFile& input, std::vector<uint8_t> start, const std::string& vox, const std::string& wav,
              const Output& format)
{
    // This conversion's own blocks: conversions may run side by side.
    uint8_t codes[1024];
    uint8_t samples[4 * sizeof codes];
    AdpcmState state;
    const int bits = format.sixteen ? 16 : 8;
    // A regular input tells the data size before anything is written: the header is final at
    // once, and an output too large for a WAV file is refused before it exists.
    const int64_t inputSize = input.regularSize();
    const uint64_t perByte = (format.kind == VoxKind::Pcm ? 1 : 2) * (format.sixteen ? 2 : 1);
    const bool sizeKnown = inputSize >= 0;
    const uint64_t announced = sizeKnown ? perByte * static_cast<uint64_t>(inputSize) : 0;
    if (announced > MostWavData) throw InputProblem{TooLarge, wav};

    InputBuffer reader(input, std::move(start));
    OutputFile output =
        onFile(wav, [&] { return wav == StandardStream ? OutputFile::standardOutput() : OutputFile::open(wav); });
    OutputBuffer buffered(output.file());
    uint8_t header[wav::HeaderSize];
    wav::makeHeader(header, format.rate, sizeKnown ? std::optional<uint64_t>(announced) : std::nullopt, bits);
    onFile(wav, [&] { buffered.write(header, wav::HeaderSize); });

    constexpr int block = static_cast<int>(sizeof codes);
    uint64_t total = 0;
    int n;
    do {
        n = onFile(vox, [&] { return reader.read(codes, block); });
        const int bytes = toSamples(format, codes, n, state, samples);
        onFile(wav, [&] { buffered.write(samples, bytes); });
        total += static_cast<uint64_t>(bytes);
        if (total > MostWavData) throw InputProblem{TooLarge, wav};
    } while (n == block);

    onFile(wav, [&] {
        buffered.flush();
        // A size learnt only now (a pipe, or a file that changed while read) is written where the
        // output can seek; an output that cannot keeps the placeholder sizes.
        if ((!sizeKnown || total != announced) && output.file().canSeek()) {
            wav::makeHeader(header, format.rate, total, bits);
            output.file().seek(0);
            output.file().write(header, wav::HeaderSize);
        }
        output.commit();
    });
    onFile(vox, [&] { input.close(); });
}

} // namespace

Result convertVoxToWav(const std::string& vox, const std::string& wav, const VoxToWavOptions& options)
{
    VoxKind kind = options.kind;
    try {
        // Everything before the output is opened reads the VOX file: its errors are about it.
        ByteFile input = onFile(vox, [&] {
            return vox == StandardStream ? ByteFile::standardInput()
                                         : ByteFile::openExisting(vox, ByteFile::Access::ReadOnly);
        });
        // A folder opens but cannot be read: refused before any output exists.
        if (input.isFolder()) throw ByteFile::errorFor(EISDIR, vox);
        // The guess and auto's choice look at one excerpt of the open file; the conversion goes
        // on after its start, which is kept, so standard input works as a file does.
        const bool choose = options.variant == VariantChoice::Auto && kind != VoxKind::Pcm;
        VoxExcerpt excerpt;
        if (kind == VoxKind::Guess || choose) excerpt = VoxExcerpt::read(input);
        if (kind == VoxKind::Guess) {
            const VoxGuess guess = judgeVox(excerpt);
            if (guess == VoxGuess::Riff) return Result::input("Input file is not a dialogic kind VOX", vox);
            kind = guess == VoxGuess::Pcm ? VoxKind::Pcm : VoxKind::Adpcm;
        }
        // Writing the output would destroy the input.
        if (ByteFile::sameFile(vox, wav)) return Result::input(SameFile, wav);
        AdpcmVariant variant =
            options.variant == VariantChoice::Rounded ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
        if (kind == VoxKind::Adpcm && choose) {
            const std::vector<CodeStretch> stretches = excerpt.codeStretches();
            variant = ChooseVariant(stretches.data(), stretches.size());
        }
        std::vector<uint8_t> start = std::move(excerpt.start);
        const Output format{options.rate, kind, options.bits == 16, variant};
        writeWav(input, std::move(start), vox, wav, format);
    } catch (const FileError& error) {
        return error.result();
    } catch (const EInOutError& error) {
        return FileError(error, vox).result();
    } catch (const InputProblem& problem) {
        return Result::input(problem.text, problem.file);
    }
    return Result::success();
}

} // namespace grisp
