/*
 * Measures how loud a voice file is, block by block, without writing any output. Control starts in
 * reportOn, which opens the path, reads an excerpt when a guess or an automatic reconstruction
 * needs it, and settles the kind. A file guessed to be RIFF is handed, open and with its excerpt's
 * start, to reportOnWav; the other known kinds are decoded to 16-bit samples in reportOn itself.
 * Both routes feed a SoundLevels built with the ends of the coding's scale, and copy its levels
 * into the report after the last block.
 */
#include "FileReport.h"

#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ConversionTexts.h"
#include "Conversions.h"
#include "FileError.h"
#include "InputBuffer.h"
#include "TelephonyDecoder.h"
#include "VariantChoice.h"
#include "VoxCodings.h"
#include "VoxExcerpt.h"
#include "WavReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace grisp {

namespace {

constexpr int Block = 64 * 1024;

// The levels of a WAV file's samples mixed to mono, at full scale 1; the ends of its scale are
// its coding's: the largest codes of G.711, else full scale (for integers, the last value below).
Result reportOnWav(const std::string& path, ByteFile file, std::vector<uint8_t> start, const ReportOptions& options,
                  FileReport& report)
{
    WavReader reader;
    if (Result opened = reader.open(path, std::move(file), std::move(start)); !opened) return opened;
    const SampleFormat& format = reader.format();
    WavFormatInfo info;
    info.bits = 8 * format.bytesPerSample;
    info.channels = format.channels;
    info.rate = format.rate;
    double lowest = -1, highest = 1;
    switch (format.coding) {
    case SampleFormat::Coding::Pcm:
        info.tag = 1;
        // The top code is one step below full scale: 16 bits give 1 - 2^-15 = 32767/32768, 8 bits
        // give 1 - 2^-7 = 127/128.
        highest = 1 - std::ldexp(1.0, 1 - info.bits);
        break;
    case SampleFormat::Coding::Float: info.tag = 3; break;
    case SampleFormat::Coding::ALaw:
    case SampleFormat::Coding::MuLaw: {
        const bool alaw = format.coding == SampleFormat::Coding::ALaw;
        info.tag = alaw ? 6 : 7;
        const VoxCoding& coding = *codingOf(alaw ? VoxKind::Alaw : VoxKind::Ulaw);
        lowest = coding.lowest / 32768.0;
        highest = coding.highest / 32768.0;
        break;
    }
    }
    report.wav = true;
    report.format = info;
    // A header rate of 0 falls back to the rate asked for, and one above INT32_MAX is capped,
    // since the report's rate is signed; the format keeps the header's own value.
    report.rate = format.rate > 0 ? static_cast<int32_t>(std::min<uint32_t>(format.rate, INT32_MAX)) : options.rate;
    SoundLevels levels(report.rate, lowest, highest);
    SampleConverter converter(format, 16);
    std::vector<uint8_t> bytes(Block);
    std::vector<float> mixed(Block);
    for (int n; (n = onFile(path, [&] { return reader.read(bytes.data(), Block); })) > 0;)
        levels.add(mixed.data(), static_cast<size_t>(converter.mix(bytes.data(), n, mixed.data())));
    report.levels = levels.levels();
    return Result::success();
}

} // namespace

// The report is reset first, so nothing of an earlier file survives. On failure it may be partly
// filled, for instance with kind and rate but no levels, so check the Result before using it.
Result reportOn(const std::string& path, const ReportOptions& options, FileReport& report)
{
    report = FileReport();
    try {
        ByteFile file = openingFile(path, [&] {
            return path == StandardStream ? ByteFile::standardInput()
                                          : ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
        });
        if (file.status().folder) throw FileError(ByteFile::errorFor(EISDIR, path), path, true);
        VoxKind kind = options.kind;
        // Other kinds have no reconstruction to choose; with a fixed kind no excerpt is then read,
        // and its start stays empty.
        const bool choose = options.variant == VariantChoice::Auto && (kind == VoxKind::Adpcm || kind == VoxKind::Guess);
        VoxExcerpt excerpt;
        if (kind == VoxKind::Guess || choose) excerpt = onFile(path, [&] { return VoxExcerpt::read(file); });
        if (kind == VoxKind::Guess) {
            const VoxGuess guess = judgeVox(excerpt);
            // Only a guess leads here: with a kind asked for, even a file that begins with "RIFF"
            // is decoded as that kind.
            if (guess == VoxGuess::Riff) return reportOnWav(path, std::move(file), std::move(excerpt.start), options, report);
            if (guess == VoxGuess::Unknown) return Result::input(conversion::NoKnownKind, path);
            kind = kindGuessed(guess);
        }
        AdpcmVariant variant = options.variant == VariantChoice::Rounded ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
        // The reconstruction vox2wav --variant auto takes.
        if (kind == VoxKind::Adpcm && choose) variant = chooseReconstruction(excerpt);
        report.kind = kind;
        if (kind == VoxKind::Adpcm) report.variant = variant;
        report.rate = options.rate;

        // The ends of the 16-bit scale each kind decodes to: ADPCM's predictor at 0 or 4095, PCM's
        // bytes 0 and 255, G.711's largest codes, linear's full scale.
        const VoxCoding& coding = *codingOf(kind);
        // The predictor's top is 4095, and (4095 - 2048) * 16 = 32752.
        const double highest = (kind == VoxKind::Adpcm ? 32752 : coding.highest) / 32768.0;
        SoundLevels levels(options.rate, coding.lowest / 32768.0, highest);
        // The bytes the excerpt took from the start are replayed before the file is read on. This
        // moves them out, so the guess and the choice of reconstruction must come earlier.
        InputBuffer input(file, std::move(excerpt.start));
        std::vector<uint8_t> bytes(Block);
        // One buffer serves every kind: ADPCM yields two samples per byte, and the telephony
        // decoder states its own maximum.
        std::vector<int16_t> wide(std::max<size_t>(2 * Block, TelephonyDecoder::mostSamples(Block)));
        // Kept outside the loop because each block's decoding continues from the state the
        // previous one left.
        AdpcmState state;
        std::optional<TelephonyDecoder> decoder;
        if (kind != VoxKind::Adpcm && kind != VoxKind::Pcm) decoder.emplace(kind);
        // A short read ends the loop; a file of exactly 64 KiB takes a second read, which returns
        // 0.
        for (int n = Block; n == Block;) {
            n = onFile(path, [&] { return input.read(bytes.data(), Block); });
            size_t count = 0;
            if (kind == VoxKind::Adpcm) {
                DecodeBlock16(bytes.data(), wide.data(), state, n, variant);
                count = 2 * static_cast<size_t>(n);
            } else if (kind == VoxKind::Pcm) {
                // Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                for (int i = 0; i < n; ++i) wide[static_cast<size_t>(i)] = static_cast<int16_t>((bytes[static_cast<size_t>(i)] - 128) * 256);
                count = static_cast<size_t>(n);
            } else {
                count = decoder->decode(bytes.data(), static_cast<size_t>(n), wide.data());
                if (decoder->stoppedAt()) break;
            }
            levels.add(wide.data(), count);
        }
        // An empty optional never equals 0, so this refuses only input whose very first frame
        // fails; a later stop still gives a report.
        if (decoder && decoder->stoppedAt() == uint64_t{0}) return Result::input("Input file is not GSM 06.10", path);
        report.levels = levels.levels();
    } catch (const FileError& error) {
        return error.result();
    } catch (const EInOutError& error) {
        // Catches I/O errors from steps not wrapped in onFile, and names the input for them too.
        return FileError(error, path).result();
    }
    return Result::success();
}

} // namespace grisp
