#include "VoxPlayback.h"

#include "Adpcm.h"
#include "NoDevice.h"
#include "ByteFile.h"
#include "ClassifyVox.h"
#include "ConversionTexts.h"
#include "Conversions.h"
#include "EnhWave.h"
#include "FileError.h"
#include "FileNames.h"
#include "InputBuffer.h"
#include "ParallelDecoder.h"
#include "TelephonyDecoder.h"
#include "WaveAudio.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <sys/stat.h>

namespace grisp {

VoxPlayback::VoxPlayback(Listener listener) : listener_(std::move(listener)) {}

VoxPlayback::~VoxPlayback() = default;

VoxPlayback::Outcome VoxPlayback::play(TEnhWaveOut* waveOut, const QString& name, playmodes voxType,
                                       qint64 firstSample)
{
    if (!waveOut) return {Result::input("Must assign WaveOut property"), false};
    // The device is readied and silenced before the file is looked at, so a missing file
    // still stops the sound that is playing.
    platform::WaveAudio::setMediaName(QFileInfo(name).fileName());
    if (!waveOut->Active()) waveOut->Open();
    if (waveOut->Playing()) waveOut->Reset();
    // Whatever was still queued comes back done now (or, after a close, late): none of it counts.
    abandoned_ += int(pending_.size());
    pending_.clear();
    firstSample = std::max<qint64>(0, firstSample);
    played_ = firstSample;

    const Result queued = queueFile(*waveOut, name, voxType, firstSample);
    // A file that cannot be played is named first, with a device or without one.
    if (!queued) return {queued, false};
    if (!waveOut->Active()) return {Result::input(noDeviceText(true, waveOut->device())), true};
    // An open device that took none of the blocks has gone away under the stream; it says so
    // with its close, which deviceLost() follows.
    return {queued, queued.ok()};
}

void VoxPlayback::deviceLost()
{
    // The component released the blocks without done reports; the reports still due are late.
    abandoned_ += int(pending_.size());
    pending_.clear();
    sounding_ = false;
    if (listener_.deviceLost) listener_.deviceLost();
}

Result VoxPlayback::queueFile(TEnhWaveOut& waveOut, const QString& name, playmodes voxType, qint64 firstSample)
{
    const std::string path = fileNameBytes(name);
    // "-" is standard input, as in the conversions.
    const bool standardInput = path == StandardStream;
    struct stat info {};
    if (!standardInput && (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))) {
        // Said as a file that is not there, with the system's reason beside it.
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        const EInOutError missing = ByteFile::errorFor(ENOENT, path);
        return openFailure(EInOutError(missing.ErrorCode(), missing.what(), reason), path);
    }
    // The guess and the playback read one open file: what the guess read is played, never read
    // again, so a pipe plays like the file.
    ByteFile file;
    try {
        file = standardInput ? ByteFile::standardInput() : ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
    } catch (const EInOutError& error) {
        return openFailure(error, path);
    }
    std::vector<uint8_t> start;
    playmodes kind = voxType;
    // Guessing, ADPCM plays with the reconstruction its codes were made for (a file from sox or
    // libsndfile does not drift); ADPCM mode is Dialogic's, as the component's callers expect.
    AdpcmVariant variant = AdpcmVariant::Dialogic;
    if (kind == VT_EURISTIC) {
        const VoxGuess guess = guessVox(file, start, &variant);
        if (guess == VoxGuess::Riff) return Result::input("Input file is not a dialogic kind VOX", path);
        if (guess == VoxGuess::Unknown) return Result::input(conversion::NoKnownKind, path);
        kind = static_cast<playmodes>(kindGuessed(guess));
    }
    InputBuffer input(file, std::move(start));
    // ADPCM and PCM sound as 8-bit samples, the other codings as 16-bit ones; a device open at the
    // other width opens again.
    const int32_t bits = kind == VT_ADPCM || kind == VT_PCM ? 8 : 16;
    if (waveOut.SampleBits() != bits) {
        waveOut.setSampleBits(bits);
        if (waveOut.Active()) waveOut.Open();
    }
    if (bits == 16) {
        const bool sounds = queueWide(waveOut, input, static_cast<VoxKind>(kind), firstSample);
        file.close();
        return sounds ? Result::success() : Result::input("Input file is not GSM 06.10", path);
    }
    queueNarrow(waveOut, input, kind == VT_ADPCM, variant, firstSample);
    file.close();
    return Result::success();
}

void VoxPlayback::queueNarrow(TEnhWaveOut& waveOut, InputBuffer& input, bool adpcm, AdpcmVariant variant,
                              qint64 firstSample)
{
    // The player hands the device blocks of this many file bytes (decoded, twice as many samples).
    constexpr int blockSize = 1024;
    // The file is read and decoded a chunk of many blocks at a time, so a long file is decoded on
    // several threads, and the next chunk decodes while this one is handed to the device. The
    // blocks are the same as with one read per block: full ones, then one short (maybe empty).
    constexpr int chunkBytes = 1024 * blockSize;
    const int factor = adpcm ? 2 : 1; // samples per byte
    std::unique_ptr<ParallelDecoder>& decoder = decoders_[variant == AdpcmVariant::Rounded];
    if (adpcm && !decoder) {
        ParallelDecodePlan plan = ParallelDecodePlan::forThisMachine();
        plan.variant = variant;
        decoder = std::make_unique<ParallelDecoder>(plan);
    }
    std::vector<uint8_t> codes[2], decoded[2];
    AdpcmState state;
    bool decoding = false;
    // A chunk still decoding when something throws is waited for before its buffers go.
    struct Wait {
        ParallelDecoder* decoder;
        bool& decoding;
        ~Wait()
        {
            if (decoding) decoder->finish();
        }
    } wait{decoder.get(), decoding};
    auto readChunk = [&](int slot) {
        codes[slot].resize(chunkBytes);
        const int n = input.read(codes[slot].data(), chunkBytes);
        codes[slot].resize(size_t(n));
        if (adpcm) {
            decoded[slot].resize(2 * size_t(n));
            decoder->start(codes[slot].data(), decoded[slot].data(), state, n);
            decoding = true;
        }
        return n;
    };
    qint64 skip = firstSample; // samples still to pass over before the first one queued
    int slot = 0;
    int n = readChunk(slot);
    for (;;) {
        if (adpcm) {
            state = decoder->finish();
            decoding = false;
        }
        const bool lastChunk = n != chunkBytes;
        const int next = lastChunk ? 0 : readChunk(1 - slot);
        const uint8_t* samples = adpcm ? decoded[slot].data() : codes[slot].data();
        for (int offset = 0; offset < n || lastChunk; offset += blockSize) {
            const int bytes = std::min(blockSize, n - offset);
            const int32_t length = factor * bytes;
            const bool last = bytes != blockSize;
            if (skip >= length && !last) {
                skip -= length;
            } else {
                // The last block goes out even when empty (or wholly passed over), so the end is
                // reported.
                const int32_t from = static_cast<int32_t>(std::min<qint64>(skip, length));
                skip = 0;
                write(waveOut, samples + factor * offset + from, length - from);
            }
            if (last) break;
        }
        if (lastChunk) break;
        slot = 1 - slot;
        n = next;
    }
}

bool VoxPlayback::queueWide(TEnhWaveOut& waveOut, InputBuffer& input, VoxKind kind, qint64 firstSample)
{
    // Blocks of as many samples as an 8-bit PCM block holds, twice the bytes; full ones, then one
    // short (maybe empty), as in queueFile.
    constexpr size_t blockSamples = 1024;
    constexpr int chunkBytes = 1024 * static_cast<int>(blockSamples);
    std::vector<uint8_t> codes(chunkBytes);
    std::vector<int16_t> samples;
    TelephonyDecoder decoder(kind);
    qint64 skip = firstSample;
    size_t sent = 0; // samples of the buffer already queued or passed over
    const auto send = [&](size_t count) {
        const qint64 passed = std::min<qint64>(skip, qint64(count));
        skip -= passed;
        const auto from = size_t(passed);
        if (from < count || count < blockSamples)
            write(waveOut, reinterpret_cast<const uint8_t*>(samples.data() + sent + from),
                  int32_t(2 * (count - from)), int32_t(count - from));
        sent += count;
    };
    int n;
    do {
        n = input.read(codes.data(), chunkBytes);
        // The samples not yet queued move to the front, and the chunk's are decoded after them.
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(sent));
        sent = 0;
        const size_t held = samples.size();
        samples.resize(held + TelephonyDecoder::mostSamples(size_t(n)));
        samples.resize(held + decoder.decode(codes.data(), size_t(n), samples.data() + held));
        while (samples.size() - sent >= blockSamples) send(blockSamples);
    } while (n == chunkBytes && !decoder.stoppedAt());
    if (decoder.stoppedAt() == uint64_t{0}) return false;
    // The last block goes out even when empty, so the end is reported.
    send(samples.size() - sent);
    return true;
}

void VoxPlayback::write(TEnhWaveOut& waveOut, const uint8_t* block, int32_t length, int32_t samples)
{
    // A device that never opened refuses the block and will not hand it back.
    if (waveOut.Active()) {
        pending_.push_back(samples < 0 ? length : samples);
        sounding_ = true;
    }
    waveOut.Write(block, length);
}

void VoxPlayback::blockDone(const TEnhWaveOut& waveOut)
{
    if (!waveOut.Active()) {
        // Closed under the playback: what it still held was released unplayed, and the reports
        // that follow are the late ones of that close.
        abandoned_ += int(pending_.size());
        pending_.clear();
    }
    // Done reports come in the order the blocks were queued: first those of a playback cut off.
    bool progressed = false;
    if (abandoned_ > 0) {
        --abandoned_;
    } else if (!pending_.empty()) {
        played_ += pending_.front();
        progressed = pending_.front() > 0;
        pending_.pop_front();
    }
    const bool finished = sounding_ && !waveOut.Playing();
    if (finished) sounding_ = false;
    if (progressed && listener_.progress) listener_.progress(played_);
    if (finished && listener_.finished) listener_.finished();
}

} // namespace grisp
