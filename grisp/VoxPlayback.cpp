#include "VoxPlayback.h"

#include "Adpcm.h"
#include "NoDevice.h"
#include "ByteFile.h"
#include "ClassifyVox.h"
#include "EnhWave.h"
#include "FileNames.h"
#include "InputBuffer.h"
#include "UnitState.h"
#include "WaveAudio.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace grisp {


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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        const EInOutError missing = ByteFile::errorFor(ENOENT, path);
        return Result::inOut(missing.ErrorCode(), missing.what(), path);
    }
    // The guess and the playback read one open file: what the guess read is played, never read
    // again, so a pipe plays like the file.
    ByteFile file = ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
    std::vector<uint8_t> start;
    playmodes kind = voxType;
    if (kind == VT_EURISTIC) {
        const VoxGuess guess = guessVox(file, start);
        if (guess == VoxGuess::Riff) return Result::input("Input file is not a dialogic kind VOX", path);
        kind = guess == VoxGuess::Pcm ? VT_PCM : VT_ADPCM;
    }
    InputBuffer input(file, std::move(start));
    AdpcmState state;
    UnitState& unit = unitState();
    constexpr int blockSize = static_cast<int>(sizeof unit.BlockBuffer);
    qint64 skip = firstSample; // samples still to pass over before the first one queued
    int n;
    do {
        n = input.read(unit.BlockBuffer, blockSize);
        const uint8_t* samples = unit.BlockBuffer;
        int32_t length = n;
        if (kind == VT_ADPCM) {
            DecodeBlock(unit.BlockBuffer, unit.SampleBuffer, state, n);
            samples = unit.SampleBuffer;
            length = 2 * n;
        }
        const bool last = n != blockSize;
        if (skip >= length && !last) {
            skip -= length;
            continue;
        }
        // The last block goes out even when empty (or wholly passed over), so the end is reported.
        const int32_t from = static_cast<int32_t>(std::min<qint64>(skip, length));
        skip = 0;
        write(waveOut, samples + from, length - from);
    } while (n == blockSize);
    file.close();
    return Result::success();
}

void VoxPlayback::write(TEnhWaveOut& waveOut, const uint8_t* block, int32_t length)
{
    // A device that never opened refuses the block and will not hand it back.
    if (waveOut.Active()) {
        pending_.push_back(length);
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
