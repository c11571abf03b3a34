// A quiet window: at least half its bytes are the silence of one coding or another (8-bit PCM's
// 0x7F-0x81, ADPCM's smallest steps 0x00, 0x08, 0x80 and 0x88, mu-law's zeros 0xFF and 0x7F and
// the steps beside them, A-law's 0xD5 and 0x55 and theirs). Such a window says little of the
// kind: the guess's share of ADPCM samples at the predictor's limits counts the others only, and
// the stretches of a long file are spread past a leading silence of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace grisp {

bool isQuietWindow(const uint8_t* bytes, size_t size);

} // namespace grisp
