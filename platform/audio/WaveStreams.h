// The open streams of one backend by handle. Handles are small positive numbers given out in
// turn, never reused while the backend lives, so a late notification cannot name a newer device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace platform {

class WaveStream;
enum class Direction;

class WaveStreams {
public:
    WaveStreams();
    ~WaveStreams();
    WaveStreams(const WaveStreams&) = delete;
    WaveStreams& operator=(const WaveStreams&) = delete;

    // Takes the stream and gives it the next handle, which it returns.
    int32_t add(std::unique_ptr<WaveStream> stream);
    // The open stream of this handle and direction, or nullptr.
    WaveStream* find(int32_t handle, Direction direction) const;
    // Takes the stream of this handle out of the table; the caller destroys it (a Qt stream's
    // destruction may run the event loop, which must find the table without it).
    std::unique_ptr<WaveStream> take(int32_t handle);

    template <class Visit>
    void forEach(Visit visit) const
    {
        for (const auto& [handle, stream] : streams_)
            visit(*stream);
    }

private:
    std::map<int32_t, std::unique_ptr<WaveStream>> streams_;
    int32_t nextHandle_ = 1;
};

} // namespace platform
