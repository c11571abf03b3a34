// The state the VOX unit keeps for the whole program, shared by every TGrisper: the recording's
// coding state and work buffer, and whether the last recording was raw. One recording runs at a
// time, as RecordState carries a single stream. The guess, the conversions and playback own
// their buffers and coding state instead, so conversions can run on several threads at once.
//
// StoreRawPcm is set by each StartRecording: once a recording has started raw, later WAV-to-VOX
// conversions through TGrisper store raw 8-bit PCM too, until a recording starts without raw.
#pragma once

#include "Adpcm.h"

#include <cstdint>

namespace grisp {

struct UnitState {
    uint8_t BlockBuffer[1024];  // the ADPCM bytes the recording's encoder makes, before they are written
    uint8_t SampleBuffer[2048]; // kept under the unit's name; nothing uses it now
    bool StoreRawPcm = false;   // recording and TGrisper's WAV to VOX store raw 8-bit PCM
    AdpcmState RecordState;     // codec state of the recording in progress
};

// The unit's one state, made on first use.
UnitState& unitState();

} // namespace grisp
