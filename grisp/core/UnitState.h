// The storage that every operation of the VOX unit shares: the guess, both conversions, playback
// and recording, through every TGrisper. Operations run one after another on one thread, so they
// may share it, and one recording runs at a time, as RecordState carries a single stream.
//
// StoreRawPcm is set by each StartRecording: once a recording has started raw, later WAV-to-VOX
// conversions store raw 8-bit PCM too, until a recording starts without raw.
#pragma once

#include "Adpcm.h"

#include <cstdint>

namespace grisp {

struct UnitState {
    uint8_t BlockBuffer[1024];             // VOX file blocks; ADPCM bytes made by the encoder
    uint8_t SampleBuffer[2048];            // decoded samples; blocks read from WAV files
    bool StoreRawPcm = false;              // recording and WAV to VOX store raw 8-bit PCM
    AdpcmState RecordState;                // codec state of the recording in progress
};

// The unit's one state, made on first use.
UnitState& unitState();

} // namespace grisp
