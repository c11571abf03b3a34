/*
 * Owns the open streams in a map keyed by handle: add puts one in, find lends it out, take gives
 * it up.
 */
#include "WaveStreams.h"

#include "WaveStream.h"

namespace platform {

WaveStreams::WaveStreams() = default;
// Defined here because destroying the map needs the complete WaveStream, which the header only
// declares.
WaveStreams::~WaveStreams() = default;

int32_t WaveStreams::add(std::unique_ptr<WaveStream> stream)
{
    const int32_t handle = nextHandle_++;
    stream->handle_ = handle;
    streams_[handle] = std::move(stream);
    return handle;
}

WaveStream* WaveStreams::find(int32_t handle, Direction direction) const
{
    auto found = streams_.find(handle);
    if (found == streams_.end() || found->second->direction() != direction)
        return nullptr;
    return found->second.get();
}

std::unique_ptr<WaveStream> WaveStreams::take(int32_t handle)
{
    auto found = streams_.find(handle);
    if (found == streams_.end())
        return nullptr;
    // Ownership moves out before the erase, which would otherwise destroy the stream.
    std::unique_ptr<WaveStream> stream = std::move(found->second);
    streams_.erase(found);
    return stream;
}

} // namespace platform
