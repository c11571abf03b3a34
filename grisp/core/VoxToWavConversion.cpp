#include "Conversions.h"

#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ConversionTexts.h"
#include "FileError.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"
#include "OutputFile.h"
#include "TelephonyDecoder.h"
#include "ParallelDecoder.h"
#include "VariantChoice.h"
#include "VoxCodings.h"
#include "VoxExcerpt.h"
#include "WavReader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace grisp {

namespace {

using conversion::SameFile;
using conversion::NoKnownKind;
constexpr const char* TooLarge = "Output too large for a WAV file";
constexpr const char* NotGsm = "Input file is not GSM 06.10";

// RF64's sizes are 64-bit: its form's size counts the data and the header after its own field.
constexpr uint64_t MostRf64Data = UINT64_MAX - (wav::Rf64HeaderSize - 8);

// Thrown inside a conversion to end it with a fixed message; the output is discarded.
struct InputProblem {
    const char* text;
    const std::string& file;
};

// What the conversion writes, settled before the output is made.
struct Output {
    int32_t rate;
    VoxKind kind; // not Guess
    bool sixteen; // 16-bit samples, else 8-bit
    AdpcmVariant variant;
    int threads; // of the parallel decoder, at most; 0: this machine's
    uint64_t mostRiffData; // data beyond this make an RF64 file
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

// A block of 16-bit samples as the WAV's samples, 16-bit little-endian or rounded to the nearest
// 8-bit unsigned sample; returns the bytes put in out.
size_t wideToSamples(const Output& format, const int16_t* in, size_t n, uint8_t* out)
{
    if (format.sixteen) {
        for (size_t k = 0; k < n; ++k) {
            const auto value = static_cast<uint16_t>(in[k]);
            out[2 * k] = static_cast<uint8_t>(value);
            out[2 * k + 1] = static_cast<uint8_t>(value >> 8);
        }
        return 2 * n;
    }
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(std::min((in[k] + 32768 + 128) >> 8, 255));
    return n;
}

// What was left out at the end of a stream of one of the telephony codings, for the warning; empty
// when nothing was.
std::string leftOut(const TelephonyDecoder& decoder, VoxKind kind)
{
    if (const std::optional<uint64_t> at = decoder.stoppedAt())
        return "not GSM 06.10 from byte " + std::to_string(*at) + " on; the rest was left out";
    if (decoder.pendingBytes() == 0) return {};
    const std::string bytes = std::to_string(decoder.pendingBytes()) + (decoder.pendingBytes() == 1 ? " byte" : " bytes");
    return kind == VoxKind::Gsm ? "ends with a partial GSM frame (" + bytes + "), left out"
                                : "ends with half a sample (" + bytes + "), left out";
}

// Inputs from this size on are decoded on every processor the process may use, a chunk at a time;
// below it, waking the threads costs more than they gain.
constexpr int64_t ParallelFrom = 1 << 20;
constexpr int ParallelChunk = 4 << 20; // bytes of codes

// The plan for a parallel decode, or nothing when the input is short or one processor is all
// there is (or all this conversion may take). A short input asks nothing of the system.
std::optional<ParallelDecodePlan> parallelPlan(const Output& format, int64_t inputSize)
{
    // The 16-bit samples go to the file as the decoder leaves them, so they must be little-endian.
    if (format.kind != VoxKind::Adpcm || inputSize < ParallelFrom ||
        (format.sixteen && std::endian::native != std::endian::little))
        return std::nullopt;
    ParallelDecodePlan plan = ParallelDecodePlan::forThisMachine();
    if (format.threads > 0) plan.threads = std::min(plan.threads, format.threads);
    if (plan.threads <= 1) return std::nullopt;
    return plan;
}

// Decodes the whole input on the decoder's threads: while they decode one chunk, this thread
// reads the next and writes the one before, straight from the buffer the decoder filled. Returns
// the bytes of samples written.
uint64_t decodeInParallel(InputBuffer& reader, OutputBuffer& output, const Output& format, ParallelDecodePlan plan,
                          int64_t inputSize, const std::string& vox, const std::string& wav)
{
    const int chunk = static_cast<int>(std::min<int64_t>(ParallelChunk, inputSize));
    const size_t perByte = format.sixteen ? 4 : 2;
    std::unique_ptr<uint8_t[]> codes[2] = {std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunk)),
                                           std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunk))};
    // int16_t, so the 16-bit decoder's samples are aligned; the 8-bit ones fill the same space.
    const size_t wide = static_cast<size_t>(chunk) * perByte / 2;
    std::unique_ptr<int16_t[]> samples[2] = {std::make_unique_for_overwrite<int16_t[]>(wide),
                                             std::make_unique_for_overwrite<int16_t[]>(wide)};
    plan.variant = format.variant;
    // Declared after the buffers, so an error that ends the conversion lets a run in flight
    // finish before they go.
    ParallelDecoder decoder(plan);
    const auto begin = [&](int k, AdpcmState state, int n) {
        if (format.sixteen)
            decoder.start16(codes[k].get(), samples[k].get(), state, n);
        else
            decoder.start(codes[k].get(), reinterpret_cast<uint8_t*>(samples[k].get()), state, n);
    };

    uint64_t total = 0;
    int n = onFile(vox, [&] { return reader.read(codes[0].get(), chunk); });
    if (n > 0) begin(0, AdpcmState{}, n);
    for (int k = 0; n > 0; k = 1 - k) {
        const int next = n == chunk ? onFile(vox, [&] { return reader.read(codes[1 - k].get(), chunk); }) : 0;
        const AdpcmState state = decoder.finish();
        if (next > 0) begin(1 - k, state, next);
        const int bytes = static_cast<int>(static_cast<size_t>(n) * perByte);
        total += static_cast<uint64_t>(bytes);
        onFile(wav, [&] { output.write(samples[k].get(), bytes); });
        n = next;
    }
    return total;
}

// Moves the bytes of file from offset from to its end by bytes further on, the last block first,
// so no byte is written over before it is read. False, with nothing written, where the file
// cannot be read back (standard output opened for writing only).
bool moveToward(ByteFile& file, int64_t from, int64_t end, int bytes)
{
    constexpr int Block = 1 << 20;
    std::vector<uint8_t> buffer(Block);
    for (int64_t at = end; at > from;) {
        const int n = static_cast<int>(std::min<int64_t>(Block, at - from));
        at -= n;
        file.seek(at);
        int got;
        try {
            got = file.read(buffer.data(), n);
        } catch (const EInOutError&) {
            if (at + n == end) return false;
            throw;
        }
        if (got != n) throw ByteFile::errorFor(EIO);
        file.seek(at + bytes);
        file.write(buffer.data(), n);
    }
    return true;
}

// Writes the final header at the start of output, whose data (total bytes) follow a header of
// written bytes: a RIFF one where the data fit its sizes and it was one, else an RF64 one. A
// RIFF header that must become RF64 (the data of a pipe, or of a file that grew while read, went
// past what RIFF holds) has the data of a regular file moved on to make room for ds64; on anything
// else (a device), or a file that cannot be read back, it keeps its placeholder sizes.
void finishHeader(ByteFile& output, int written, uint64_t total, const Output& format)
{
    const int bits = format.sixteen ? 16 : 8;
    uint8_t header[wav::Rf64HeaderSize];
    if (written == wav::HeaderSize && total <= format.mostRiffData) {
        wav::makeHeader(header, format.rate, total, bits);
    } else if (written == wav::HeaderSize && output.status().regularSize < 0) {
        return;
    } else {
        if (written == wav::HeaderSize &&
            !moveToward(output, wav::HeaderSize, wav::HeaderSize + static_cast<int64_t>(total),
                        wav::Rf64HeaderSize - wav::HeaderSize))
            return;
        wav::makeRf64Header(header, format.rate, total, bits);
        written = wav::Rf64HeaderSize;
    }
    output.seek(0);
    output.write(header, written);
}

// The files are closed, and an unfinished output removed, by the time an error reaches the caller.
// inputSize: the input's size when it is a regular file, else -1. Returns what the user should
// know of a conversion that succeeded (bytes at the end that hold no whole sample), or nothing.
std::string writeWav(ByteFile& input, int64_t inputSize, std::vector<uint8_t> start, const std::string& vox,
              const std::string& wav, const Output& format)
{
    // This conversion's own blocks: conversions may run side by side.
    uint8_t codes[1024];
    uint8_t samples[4 * sizeof codes];
    AdpcmState state;
    const int bits = format.sixteen ? 16 : 8;
    // A regular input tells the data size before anything is written: the header is final at
    // once, RIFF or RF64 as the size asks, and an output too large even for RF64 is refused
    // before it exists. Any other input starts with RIFF's placeholder sizes. No kind gives more
    // than five samples a byte, so an input below a tenth of RF64's most (an exabyte and more)
    // gives a size that fits its fields.
    const bool sizeKnown = inputSize >= 0;
    if (sizeKnown && static_cast<uint64_t>(inputSize) > MostRf64Data / 10) throw InputProblem{TooLarge, wav};
    const uint64_t announced =
        sizeKnown ? samplesIn(static_cast<uint64_t>(inputSize), format.kind) * (format.sixteen ? 2 : 1) : 0;
    const bool rf64 = sizeKnown && announced > format.mostRiffData;

    InputBuffer reader(input, std::move(start));
    OutputFile output =
        onFile(wav, [&] { return wav == StandardStream ? OutputFile::standardOutput() : OutputFile::open(wav); });
    OutputBuffer buffered(output.file());
    uint8_t header[wav::Rf64HeaderSize];
    const int headerSize = rf64 ? wav::Rf64HeaderSize : wav::HeaderSize;
    if (rf64)
        wav::makeRf64Header(header, format.rate, announced, bits);
    else
        wav::makeHeader(header, format.rate, sizeKnown ? std::optional<uint64_t>(announced) : std::nullopt, bits);
    onFile(wav, [&] { buffered.write(header, headerSize); });

    constexpr int block = static_cast<int>(sizeof codes);
    uint64_t total = 0;
    int n;
    std::string warning;
    if (const std::optional<ParallelDecodePlan> plan = parallelPlan(format, inputSize)) {
        total = decodeInParallel(reader, buffered, format, *plan, inputSize, vox, wav);
    } else if (format.kind != VoxKind::Adpcm && format.kind != VoxKind::Pcm) {
        // Whole GSM frames a block; the decoder finishes a frame or sample split by a short read.
        constexpr int wideBlock = static_cast<int>(32 * GsmFrameBytes);
        std::vector<uint8_t> bytes(wideBlock);
        std::vector<int16_t> wide(TelephonyDecoder::mostSamples(wideBlock));
        std::vector<uint8_t> out(2 * wide.size());
        TelephonyDecoder decoder(format.kind);
        do {
            n = onFile(vox, [&] { return reader.read(bytes.data(), wideBlock); });
            const size_t count = decoder.decode(bytes.data(), static_cast<size_t>(n), wide.data());
            const size_t written = wideToSamples(format, wide.data(), count, out.data());
            onFile(wav, [&] { buffered.write(out.data(), static_cast<int>(written)); });
            total += written;
        } while (n == wideBlock && !decoder.stoppedAt());
        if (decoder.stoppedAt() == uint64_t{0}) throw InputProblem{NotGsm, vox};
        warning = leftOut(decoder, format.kind);
    } else do {
        n = onFile(vox, [&] { return reader.read(codes, block); });
        const int bytes = toSamples(format, codes, n, state, samples);
        onFile(wav, [&] { buffered.write(samples, bytes); });
        total += static_cast<uint64_t>(bytes);
    } while (n == block);

    onFile(wav, [&] {
        buffered.flush();
        // A size learnt only now (a pipe, or a file that changed while read) is written where the
        // output can seek; an output that cannot keeps the placeholder sizes, which readers take
        // as "to the end of the stream".
        if ((!sizeKnown || total != announced) && output.file().canSeek())
            finishHeader(output.file(), headerSize, total, format);
        output.commit();
    });
    onFile(vox, [&] { input.close(); });
    return warning;
}

} // namespace

Result convertVoxToWav(const std::string& vox, const std::string& wav, const VoxToWavOptions& options)
{
    VoxKind kind = options.kind;
    try {
        // Everything before the output is opened reads the VOX file: its errors are about it.
        ByteFile input = openingFile(vox, [&] {
            return vox == StandardStream ? ByteFile::standardInput()
                                         : ByteFile::openExisting(vox, ByteFile::Access::ReadOnly);
        });
        const ByteFile::Status status = input.status();
        // A folder opens but cannot be read: refused before any output exists.
        if (status.folder) throw FileError(ByteFile::errorFor(EISDIR, vox), vox, true);
        // The guess and auto's choice look at one excerpt of the open file; the conversion goes
        // on after its start, which is kept, so standard input works as a file does.
        const bool choose = options.variant == VariantChoice::Auto && (kind == VoxKind::Adpcm || kind == VoxKind::Guess);
        VoxExcerpt excerpt;
        if (kind == VoxKind::Guess || choose) excerpt = VoxExcerpt::read(input);
        if (kind == VoxKind::Guess) {
            const VoxGuess guess = judgeVox(excerpt);
            if (guess == VoxGuess::Riff) return Result::input("Input file is not a dialogic kind VOX", vox);
            if (guess == VoxGuess::Unknown) return Result::input(NoKnownKind, vox);
            kind = kindGuessed(guess);
        }
        // Writing the output would destroy the input.
        if (vox != StandardStream && status.isNamed(wav)) return Result::input(SameFile, wav);
        AdpcmVariant variant =
            options.variant == VariantChoice::Rounded ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
        if (kind == VoxKind::Adpcm && choose) variant = chooseReconstruction(excerpt);
        std::vector<uint8_t> start = std::move(excerpt.start);
        const VoxCoding* coding = codingOf(kind);
        const int bits = options.bits != 0 ? options.bits : coding ? coding->wavBits : 8;
        const uint64_t mostRiff = options.mostRiffData > 0 ? std::min(options.mostRiffData, wav::MostRiffData)
                                                          : wav::MostRiffData;
        const Output format{options.rate, kind, bits == 16, variant, options.decoderThreads, mostRiff};
        const std::string warning = writeWav(input, status.regularSize, std::move(start), vox, wav, format);
        if (!warning.empty()) return Result::warning(warning, vox);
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
