// GSM 06.10 as sox, ffmpeg and PBX systems store it: 33-byte frames, each beginning with the
// nibble 0xD (the frame's magic). No other coding puts one nibble at every 33rd byte.
#pragma once

#include "Gsm.h"

#include <cstddef>
#include <cstdint>

namespace grisp {

// Whether the bytes, from a frame's start, are GSM frames: at least MinimumFrames whole frames,
// nearly all of them marked, and the mark rare at the other offsets (A-law's silence 0xD5 would
// mark every byte).
bool looksLikeGsm(const uint8_t* bytes, size_t size);

} // namespace grisp
