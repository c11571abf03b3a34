#include "WaveStream.h"

namespace platform {

WaveStream::WaveStream(bool output, UtilityWindow* window) : output_(output), window_(window) {}
WaveStream::~WaveStream() = default;

void WaveStream::post(uint32_t message, LPARAM lParam)
{
    if (window_)
        window_->post(message, WPARAM(handle_), lParam);
}

void WaveStream::markQueued(WAVEHDR& header) const
{
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (!output_)
        header.dwBytesRecorded = 0;
}

void WaveStream::handBack(WAVEHDR& header)
{
    header.dwFlags = (header.dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    post(output_ ? MM_WOM_DONE : MM_WIM_DATA, LPARAM(&header));
}

} // namespace platform
