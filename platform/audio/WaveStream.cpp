#include "WaveStream.h"

namespace platform {

WaveStream::WaveStream(Direction direction, UtilityWindow* window) : direction_(direction), window_(window) {}
WaveStream::~WaveStream() = default;

void WaveStream::post(uint32_t message, LPARAM lParam)
{
    if (window_)
        window_->post(message, WPARAM(handle_), lParam);
}

void WaveStream::postClose()
{
    if (closePosted_)
        return;
    closePosted_ = true;
    post(output() ? MM_WOM_CLOSE : MM_WIM_CLOSE);
}

void WaveStream::closeAndDestroy(std::unique_ptr<WaveStream> stream)
{
    const QPointer<UtilityWindow> window = stream->window_;
    const uint32_t message = stream->output() ? MM_WOM_CLOSE : MM_WIM_CLOSE;
    const WPARAM handle = WPARAM(stream->handle_);
    const bool posted = stream->closePosted_;
    stream.reset();
    if (!posted && window)
        window->post(message, handle, 0);
}

void WaveStream::lose()
{
    // Input hands its buffers back first, so that their recorded bytes are delivered; output
    // says it closed first, so that its blocks are dropped as in a close instead of read as
    // played.
    if (output()) {
        postClose();
        reset();
    } else {
        reset();
        postClose();
    }
}

void WaveStream::markQueued(WAVEHDR& header) const
{
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (!output())
        header.dwBytesRecorded = 0;
}

void WaveStream::handBack(WAVEHDR& header)
{
    header.dwFlags = (header.dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    post(output() ? MM_WOM_DONE : MM_WIM_DATA, LPARAM(&header));
}

} // namespace platform
