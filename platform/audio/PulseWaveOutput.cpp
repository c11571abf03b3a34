#include "PulseWaveOutput.h"

#include "SoundTiming.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

MMRESULT PulseWaveOutput::queue(WAVEHDR& header)
{
    PulseConnection::Lock lock(connection_);
    if (dead_)
        return MMSYSERR_NODRIVER;
    if (!stream_) {
        // A new run of sound: its own stream, its clock from zero.
        written_ = 0;
        silence_ = 0;
        rewound_ = false;
        if (!connectStream())
            return MMSYSERR_NODRIVER;
    }
    markQueued(header);
    queue_.push_back(&header);
    service();
    return MMSYSERR_NOERROR;
}

void PulseWaveOutput::reset()
{
    std::vector<WAVEHDR*> back;
    {
        PulseConnection::Lock lock(connection_);
        dropStream();
        for (const Fed& fed : fed_)
            back.push_back(fed.header);
        back.insert(back.end(), queue_.begin(), queue_.end());
        fed_.clear();
        queue_.clear();
        offset_ = 0;
    }
    for (WAVEHDR* header : back)
        handBack(*header);
}

bool PulseWaveOutput::holds() const
{
    PulseConnection::Lock lock(connection_);
    return !queue_.empty() || !fed_.empty();
}

void PulseWaveOutput::service()
{
    if (!streamReady() || lostOrDead())
        return;
    handBackHeard();
    feed();
    // Everything heard: the run is over and its stream goes (with the silence it still holds).
    if (queue_.empty() && fed_.empty())
        dropStream();
}

void PulseWaveOutput::feed()
{
    size_t room = pa_stream_writable_size(stream_);
    if (room == size_t(-1))
        return;
    room = room / frame_ * frame_;
    // Blocks are counted in their own bytes; a widened stream takes two for each of them.
    const size_t scale = widened_ ? 2 : 1;
    const size_t blockFrame = frame_ / scale;
    // A block that comes after the silence was written goes over the part of it not yet heard,
    // not behind it: the component may still be queueing a run when the server first asks for
    // sound (a loaded machine), and its next block would otherwise wait behind up to a whole
    // buffer of silence.
    if (!queue_.empty() && silence_ > 0) {
        const uint64_t back = rewritableSilence();
        written_ -= back;
        silence_ = 0;
        rewound_ = rewound_ || back > 0;
    }
    while (!queue_.empty()) {
        WAVEHDR* header = queue_.front();
        size_t left = header->dwBufferLength - offset_;
        // A trailing partial frame cannot be played: skip it rather than wait for it.
        if (left < blockFrame)
            left = 0;
        if (left > 0) {
            const size_t chunk = std::min(left, room / scale) / blockFrame * blockFrame;
            if (chunk == 0)
                return;
            if (!write(header->lpData + offset_, chunk))
                return;
            offset_ += chunk;
            written_ += chunk * scale;
            room -= chunk * scale;
            if (header->dwBufferLength - offset_ >= blockFrame)
                return;
        }
        queue_.pop_front();
        offset_ = 0;
        fed_.push_back({header, written_});
    }
    // Waiting for the last blocks to be heard: silence keeps the stream's clock running.
    if (!fed_.empty() && room > 0) {
        const uint8_t fill = layout_.format == PA_SAMPLE_U8 ? 0x80 : 0;
        void* data = nullptr;
        size_t size = room;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            return;
        size = std::min(size, room) / frame_ * frame_;
        std::fill_n(static_cast<uint8_t*>(data), size, fill);
        if (size == 0 || !put(data, size)) {
            pa_stream_cancel_write(stream_);
            return;
        }
        written_ += size;
        silence_ += size;
    }
}

// The trailing silence that a block may still be written over: all of it that lies more than
// RewriteMarginMilliseconds beyond what has been heard (the sink may be playing that much
// already), in whole frames.
uint64_t PulseWaveOutput::rewritableSilence() const
{
    const uint64_t margin = pa_usec_to_bytes(pa_usec_t(SoundTiming::RewriteMarginMilliseconds) * 1000, &layout_);
    const uint64_t keep = std::max<uint64_t>(heardBytes() + margin, written_ - silence_);
    if (keep >= written_)
        return 0;
    return (written_ - keep) / frame_ * frame_;
}

// After a rewind the bytes go to where written_ now stands, as an absolute position: the server
// then asks again for what the rewind took back. (A relative seek back is counted by the server as
// sound already asked for, and the stream would stay that much short of its buffer.)
bool PulseWaveOutput::put(const void* data, size_t size)
{
    const bool rewound = std::exchange(rewound_, false);
    return pa_stream_write(stream_, data, size, nullptr, rewound ? int64_t(written_) : 0,
                           rewound ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE) >= 0;
}

bool PulseWaveOutput::write(const char* data, size_t size)
{
    if (!widened_)
        return put(data, size);
    // 8-bit unsigned to 16-bit signed: 128 becomes 0, each step 256.
    wide_.resize(size);
    for (size_t i = 0; i < size; ++i)
        wide_[i] = int16_t((int(uint8_t(data[i])) - 128) * 256);
    return put(wide_.data(), size * 2);
}

// What has been heard, by the server's own account: the sink has read the stream up to its read
// index and holds the sink's latency of it still to play. Between the server's timing reports
// the position moves on with the clock, but only while the server says the stream is playing
// (libpulse's own interpolation runs on from the first report even before the sink has read a
// byte, which would hand a first short block back before it is heard).
uint64_t PulseWaveOutput::heardBytes() const
{
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt || timing->read_index <= 0)
        return 0;
    int64_t heardUsec = int64_t(pa_bytes_to_usec(uint64_t(timing->read_index), &layout_)) - int64_t(timing->sink_usec);
    if (timing->playing) {
        heardUsec += int64_t(pa_timeval_age(&timing->timestamp));
    }
    if (heardUsec <= 0)
        return 0;
    return std::min<uint64_t>(pa_usec_to_bytes(pa_usec_t(heardUsec), &layout_), written_);
}

void PulseWaveOutput::handBackHeard()
{
    const uint64_t heard = heardBytes();
    if (heard == 0)
        return;
    while (!fed_.empty() && fed_.front().end <= heard) {
        WAVEHDR* header = fed_.front().header;
        fed_.pop_front();
        handBack(*header);
    }
}

} // namespace platform
