/*
 * Moves captured sound from the record stream into the program's buffers. take reads fragments and
 * passes them to fill, which fills the front of queue_ and puts what is left over into held_;
 * queue empties held_ into the new buffer before it reads on, so the bytes stay in order. queue,
 * start, stop, reset and holds take the connection's lock themselves, while take and fill rely on
 * it being held.
 */
#include "PulseWaveInput.h"

#include "SoundTiming.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

MMRESULT PulseWaveInput::queue(WAVEHDR& header)
{
    PulseConnection::Lock lock(connection_);
    if (dead_)
        return MMSYSERR_NODRIVER;
    markQueued(header);
    queue_.push_back(&header);
    if (!held_.empty()) {
        // Copied out first because fill appends what does not fit to held_ again.
        std::vector<char> bytes(held_.begin(), held_.end());
        held_.clear();
        fill(bytes.data(), bytes.size());
    }
    // What waited in the stream for a buffer.
    take();
    return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveInput::start()
{
    PulseConnection::Lock lock(connection_);
    if (dead_)
        return MMSYSERR_NODRIVER;
    if (stream_)
        return MMSYSERR_NOERROR;
    // Silence is counted afresh, so the time before this start is not held against the source.
    silent_ = {};
    lastService_ = std::chrono::steady_clock::now();
    return connectStream() ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
}

void PulseWaveInput::stop()
{
    {
        PulseConnection::Lock lock(connection_);
        if (!stream_)
            return;
        take();
        dropStream();
        held_.clear();
        // A buffer with nothing in it stays queued for the next start.
        if (queue_.empty() || queue_.front()->dwBytesRecorded == 0)
            return;
    }
    handBackOldest();
}

void PulseWaveInput::reset()
{
    {
        PulseConnection::Lock lock(connection_);
        if (stream_) {
            take();
            dropStream();
        }
        held_.clear();
    }
    for (;;) {
        {
            PulseConnection::Lock lock(connection_);
            if (queue_.empty())
                return;
        }
        handBackOldest();
    }
}

bool PulseWaveInput::holds() const
{
    PulseConnection::Lock lock(connection_);
    return !queue_.empty();
}

void PulseWaveInput::service()
{
    if (!streamReady())
        return;
    take();
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    // A longer gap between two calls is this program held up, not the source.
    if (serverAnswering())
        silent_ += std::min<steady_clock::duration>(now - lastService_, milliseconds(SoundTiming::AskMilliseconds));
    // Moved on even when the server is not answering, so a stall is not added to the silence
    // later.
    lastService_ = now;
    if (stream_ && silent_ > milliseconds(SoundTiming::SilentSourceMilliseconds))
        reportLost();
}

// Moves what the server has sent into the queued buffers, handing back each one that is full.
void PulseWaveInput::take()
{
    if (!streamReady() || lostOrDead())
        return;
    while (pa_stream_readable_size(stream_) > 0) {
        // Waiting data proves the source alive, even when there is no room to take it.
        silent_ = {};
        // Nowhere to put it: it waits in the stream until a buffer is queued.
        if (queue_.empty() && held_.size() >= heldBound())
            return;
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(stream_, &data, &size) < 0)
            return;
        // libpulse reports an empty stream this way, and there is then no fragment to drop.
        if (size == 0)
            return;
        // A hole (no data for a stretch) is dropped.
        if (data)
            fill(static_cast<const char*>(data), size);
        pa_stream_drop(stream_);
    }
}

void PulseWaveInput::fill(const char* bytes, size_t size)
{
    size_t offset = 0;
    while (offset < size && !queue_.empty()) {
        WAVEHDR* header = queue_.front();
        const size_t room = header->dwBufferLength - header->dwBytesRecorded;
        // With 100 bytes of room and 300 arriving, 100 complete this buffer and 200 go on to the
        // next.
        const size_t n = std::min(room, size - offset);
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes + offset, n);
        header->dwBytesRecorded += DWORD(n);
        offset += n;
        if (header->dwBytesRecorded == header->dwBufferLength) {
            queue_.pop_front();
            handBack(*header);
        }
    }
    held_.insert(held_.end(), bytes + offset, bytes + size);
}

// Compared before a fragment is read, so held_ can end up above this by part of one fragment.
size_t PulseWaveInput::heldBound() const
{
    return pa_usec_to_bytes(pa_usec_t(SoundTiming::HeldCaptureMilliseconds) * PA_USEC_PER_MSEC, &layout_);
}

void PulseWaveInput::handBackOldest()
{
    WAVEHDR* header;
    {
        PulseConnection::Lock lock(connection_);
        // Looked at again because the caller let go of the lock after its own check.
        if (queue_.empty())
            return;
        header = queue_.front();
        queue_.pop_front();
    }
    handBack(*header);
}

} // namespace platform
