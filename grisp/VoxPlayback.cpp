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

#include <cerrno>
#include <sys/stat.h>

namespace grisp {


VoxPlayback::Outcome VoxPlayback::play(TEnhWaveOut* waveOut, const QString& name, playmodes voxType)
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
    played_ = 0;

    const Result queued = queueFile(*waveOut, name, voxType);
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

Result VoxPlayback::queueFile(TEnhWaveOut& waveOut, const QString& name, playmodes voxType)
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
    int n;
    do {
        n = input.read(unit.BlockBuffer, blockSize);
        if (kind == VT_ADPCM) {
            DecodeBlock(unit.BlockBuffer, unit.SampleBuffer, state, n);
            write(waveOut, unit.SampleBuffer, 2 * n);
        } else {
            write(waveOut, unit.BlockBuffer, n);
        }
    } while (n == blockSize); // the last block goes out even when empty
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
