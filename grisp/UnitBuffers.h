// Storage shared by every TGrisper and every operation of the unit. Operations run one after
// another in the UI thread, so they may share these buffers.
#pragma once

#include "Adpcm.h"

#include <cstdint>

namespace grisp {

extern uint8_t BlockBuffer[1024];   // VOX file blocks; ADPCM bytes made by the encoder
extern uint8_t SampleBuffer[2048];  // decoded samples; blocks read from WAV files
extern bool StoreRawPcm;            // recording and WAV to VOX store raw 8-bit PCM
extern AdpcmState RecordState;      // codec state of the recording in progress
extern uint8_t WavHeader[44];       // header template written by VOX to WAV

} // namespace grisp
