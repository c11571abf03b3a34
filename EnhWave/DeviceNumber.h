// Shared by both wave components: the device number and wave format they open with.
#pragma once

#include "EnhWaveTypes.h"
#include "WaveAudio.h"

namespace enhwave {

// wvMapper (and any value outside the enumeration) is the system's default device;
// wvDevice0...wvDevice9 are devices 0...9.
inline platform::UINT deviceNumber(TEWDev device)
{
    if (device >= wvDevice0 && device <= wvDevice9)
        return platform::UINT(device - wvDevice0);
    return platform::WAVE_MAPPER;
}

// Linear PCM: block alignment = channels x bits / 8 (truncated), bytes per second =
// block alignment x frames per second.
inline platform::WAVEFORMATEX pcmFormat(int32_t channels, int32_t samples, int32_t bits)
{
    platform::WAVEFORMATEX format;
    format.wFormatTag = platform::WAVE_FORMAT_PCM;
    format.nChannels = uint16_t(channels);
    format.nSamplesPerSec = platform::DWORD(samples);
    format.wBitsPerSample = uint16_t(bits);
    format.nBlockAlign = uint16_t(channels * bits / 8);
    format.nAvgBytesPerSec = platform::DWORD(format.nBlockAlign) * platform::DWORD(samples);
    format.cbSize = 0;
    return format;
}

} // namespace enhwave
