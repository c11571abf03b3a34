/*
 * Answers each rule from the arguments alone, without keeping state or changing a header. The
 * header checks build on one another: unprepare and queue both run prepare first, so the pointer
 * is known to be non-null before its flags are read.
 */
#include "WaveCallRules.h"

namespace platform {

MMRESULT WaveCallRules::openArguments(const int32_t* handle, const WAVEFORMATEX* format)
{
    return handle && format ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

MMRESULT WaveCallRules::format(const WAVEFORMATEX& f)
{
    // For 16-bit stereo at 44100 Hz the block alignment must be 2 * 16 / 8 = 4 and the byte rate 4
    // * 44100 = 176400.
    const bool bits = f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 32;
    const bool shape = f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels > 0 && f.nSamplesPerSec > 0
        && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8
        && f.nAvgBytesPerSec == DWORD(f.nBlockAlign) * f.nSamplesPerSec;
    return bits && shape ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

UtilityWindow* WaveCallRules::callbackWindow(DWORD_PTR callback, DWORD flags)
{
    return (flags & CALLBACK_WINDOW) ? reinterpret_cast<UtilityWindow*>(callback) : nullptr;
}

MMRESULT WaveCallRules::prepare(const WAVEHDR* header, UINT size)
{
    return header && size == WAVEHDR_SIZE ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

MMRESULT WaveCallRules::unprepare(const WAVEHDR* header, UINT size)
{
    // MMSYSERR_NOERROR is zero, so only a failure returns here.
    if (MMRESULT result = prepare(header, size))
        return result;
    return (header->dwFlags & WHDR_INQUEUE) ? WAVERR_STILLPLAYING : MMSYSERR_NOERROR;
}

MMRESULT WaveCallRules::queue(const WAVEHDR* header, UINT size)
{
    if (MMRESULT result = prepare(header, size))
        return result;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // An empty block may come with null data.
    if (header->dwBufferLength > 0 && !header->lpData)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace platform
