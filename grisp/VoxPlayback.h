// Playback of a VOX file through a wave-out component.
//
// The whole file is decoded and queued on the device inside play(); the device then plays it in
// the background and reports each block done. blockDone() follows those reports, so the
// playback can tell how much of the file has been heard and when the device has gone quiet.
#pragma once

#include "Adpcm.h"
#include "Result.h"
#include "VoxKind.h"
#include "playmodes.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class TEnhWaveOut;

namespace grisp {

class ParallelDecoder;
class InputBuffer;

class VoxPlayback {
public:
    // Who hears what the device reports; each callback is optional.
    struct Listener {
        std::function<void(qint64 samplesPlayed)> progress;
        std::function<void()> finished; // the device stopped playing after a playback
        std::function<void()> deviceLost; // the device went away under the playback
    };

    // What play() did: its result, and whether the file's blocks were handed to the device
    // (they are even when the device did not open, and then refused by it).
    struct Outcome {
        Result result;
        bool submitted = false;
    };

    explicit VoxPlayback(Listener listener);
    ~VoxPlayback();

    // Opens the device if it is closed and cuts off what it still plays, then queues the file
    // taken as voxType (or as the guess reads it on the same open file): ADPCM and PCM as 8-bit
    // sound, the other codings as 16-bit sound (a device open at the other width opens again).
    // Fails without a device component, for a missing file or a folder, for a RIFF file in
    // guessing mode, for a GSM file whose first frame is not GSM 06.10, and (first of all) when no
    // device could be opened. Read errors throw EInOutError after closing the file.
    // With firstSample > 0 the file is still decoded from its start (so each sample is what a
    // play from the start gives there) but only the samples from firstSample on are queued, and
    // the progress reports count from firstSample: they are positions in the file.
    Outcome play(TEnhWaveOut* waveOut, const QString& name, playmodes voxType, qint64 firstSample = 0);
    // The device reported a block done (waveOut's OnDone).
    void blockDone(const TEnhWaveOut& waveOut);
    // The device went away by itself and the component closed it: what it held is dropped, and
    // the next play opens a device again.
    void deviceLost();

private:
    Result queueFile(TEnhWaveOut& waveOut, const QString& name, playmodes voxType, qint64 firstSample);
    // Queues a file of one of the 16-bit codings (mu-law, A-law, linear, GSM); false, with nothing
    // queued, for a GSM file whose first frame is not GSM 06.10.
    bool queueWide(TEnhWaveOut& waveOut, InputBuffer& input, VoxKind kind, qint64 firstSample);
    // Queues a file of 8-bit sound: ADPCM decoded on the parallel decoder, or PCM as it stands.
    void queueNarrow(TEnhWaveOut& waveOut, InputBuffer& input, bool adpcm, AdpcmVariant variant, qint64 firstSample);
    // Queues length bytes holding samples samples (-1: one a byte).
    void write(TEnhWaveOut& waveOut, const uint8_t* block, int32_t length, int32_t samples = -1);

    Listener listener_;
    // Per reconstruction (Dialogic's, the rounded one): made for the first ADPCM file decoded so,
    // kept with its threads.
    std::unique_ptr<ParallelDecoder> decoders_[2];
    std::deque<int32_t> pending_; // samples of this playback's blocks the device still holds
    int abandoned_ = 0;           // done reports still due for blocks of a playback cut off
    qint64 played_ = 0;
    bool sounding_ = false;       // a playback whose end has not been reported yet
};

} // namespace grisp
