// One open device as the dispatch layer sees it: it takes the blocks the calls queue on it and
// hands them back through its callback window.
#pragma once

#include "WaveAudio.h"

#include <QPointer>

#include <memory>

namespace platform {

class WaveStream {
public:
    WaveStream(Direction direction, UtilityWindow* window);
    virtual ~WaveStream();
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    Direction direction() const { return direction_; }
    bool output() const { return direction_ == Direction::Output; }
    int32_t handle() const { return handle_; }

    // Takes a prepared header that is not queued yet (waveOutWrite, waveInAddBuffer).
    virtual MMRESULT queue(WAVEHDR& header) = 0;
    // Hands back every block it holds (waveOutReset, waveInReset).
    virtual void reset() = 0;
    // True while it holds blocks: it may not close then.
    virtual bool holds() const = 0;
    // Input only: waveInStart, and waveInStop which hands back the partly filled buffer.
    virtual MMRESULT start() { return MMSYSERR_NOERROR; }
    virtual void stop() {}

    // Posts a notification to the callback window, if there is one (and it still exists).
    void post(uint32_t message, LPARAM lParam = 0);
    // The close notification, once: a device that went away posts it unasked, and the close
    // call that follows does not post it again.
    void postClose();
    // Destroys a closed stream, then posts its close notification (unless it already has): a Qt
    // stream's destruction may run the event loop, and its close must arrive after the close
    // call has returned.
    static void closeAndDestroy(std::unique_ptr<WaveStream> stream);

protected:
    // The device went away: it hands back all it holds and says it closed, unasked.
    void lose();

    // The header is on the device now: in queue, not done; an input buffer starts empty.
    void markQueued(WAVEHDR& header) const;
    // The device is done with the header: it is marked done and goes back with MM_WOM_DONE or
    // MM_WIM_DATA.
    void handBack(WAVEHDR& header);

private:
    friend class WaveStreams;  // gives out the handle

    Direction direction_;
    int32_t handle_ = 0;
    bool closePosted_ = false;
    QPointer<UtilityWindow> window_;
};

} // namespace platform
