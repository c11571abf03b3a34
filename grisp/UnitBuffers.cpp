#include "UnitBuffers.h"

namespace grisp {

uint8_t BlockBuffer[1024];
uint8_t SampleBuffer[2048];
bool StoreRawPcm = false;
AdpcmState RecordState;

// 8-bit mono PCM at 6000 per second; the sizes are "unknown" until a conversion fills them in.
uint8_t WavHeader[44] = {
    'R', 'I', 'F', 'F', 0xDB, 0xFF, 0xFF, 0xFF, // RIFF size 0xFFFFFFDB
    'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 16, 0, 0, 0,            // format size
    1, 0,                                       // PCM
    1, 0,                                       // channels
    0x70, 0x17, 0, 0,                           // samples per second: 6000
    0x70, 0x17, 0, 0,                           // bytes per second: 6000
    1, 0,                                       // block alignment
    8, 0,                                       // bits per sample
    'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, // data size 0xFFFFFFFF
};

} // namespace grisp
