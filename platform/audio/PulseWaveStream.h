// What an open stream of either direction on the sound server shares: its format, the device it
// is on (the server's default, or a named sink or source it may not leave), the libpulse stream
// while one is connected, and failing when the device goes.
//
// The header queues belong to the stream and are guarded by the connection's lock: the UI
// thread queues and takes back headers through the wave calls, the server's thread fills,
// empties and hands them back (posting MM_WOM_DONE/MM_WIM_DATA to the callback window, in
// order). Neither touches a header after it has been handed back. A loss found in the server's
// thread is passed to the UI thread, which fails the stream there (WaveStream::lose).
#pragma once

#include "PulseConnection.h"
#include "WaveStream.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace platform {

// How a stream's samples are laid out for the server: sample coding, rate and channels.
using SampleLayout = pa_sample_spec;

// The server's layout of a format the call rules accepted (invalid when the server cannot take it).
SampleLayout pulseLayout(const WAVEFORMATEX& format);
// Whether the server can take a layout.
bool layoutValid(const SampleLayout& layout);

class PulseWaveStream : public WaveStream {
public:
    // device empty: the server's default at each connection.
    PulseWaveStream(Direction direction, const WAVEFORMATEX& format, std::string device, UtilityWindow* window);
    ~PulseWaveStream() override;

    // The device went away: everything comes back, the close is posted unasked and nothing
    // more is taken. UI thread; once.
    void fail();
    // A stream on a named device whose device has left the list (lock held).
    bool deviceGone(const PulseDeviceList& devices) const;
    bool dead() const { return dead_; }
    // Lost, or found lost and waiting for the UI thread to fail it: it takes and gives nothing.
    bool lostOrDead() const { return dead_ || lostReported_; }

    // The media name of streams made from now on (the file being played or recorded).
    static void setMediaName(const std::string& name);
    // The server removed a device: the streams on it that may not leave it are lost at once, so
    // nothing of the device the server moves them to gets in (server's thread, lock held).
    static void deviceRemoved(Direction direction, uint32_t index);

protected:
    // Makes and connects the libpulse stream (lock held); false when the server cannot take it.
    bool connectStream();
    // The parts of connectStream(): the libpulse stream named after the media; the reports of its
    // state and of its moves to another device.
    bool makeStream(pa_context* context);
    void watchStream();
    // Disconnects and lets go the libpulse stream, dropping what the server holds of it.
    void dropStream();
    bool streamReady() const;
    // The stream failed or was killed: the UI thread is told (server's thread, lock held).
    void reportLost();

    // Runs in the server's thread while a stream is connected: every SoundTiming::TickMilliseconds
    // and whenever the server asks for sound or has some.
    virtual void service() = 0;
    // Whether the server answers now: no question to it has waited longer than
    // SoundTiming::AnswerMilliseconds (lock held).
    bool serverAnswering() const;

    PulseConnection& connection_;
    const SampleLayout layout_;  // of the server stream
    const size_t frame_;         // bytes of a frame in the server stream
    const bool widened_;         // 8-bit samples sent as 16-bit ones (output only)
    const std::string device_;
    pa_stream* stream_ = nullptr;
    uint32_t deviceIndex_ = PA_INVALID_INDEX;  // the server's index of the device it is on
    bool dead_ = false;
    bool lostReported_ = false;

private:
    void startTick();
    void stopTick();
    // Each tick: asks the server which device the stream is on (SoundTiming::AskMilliseconds),
    // and finds the stream lost when the server has not answered for NoAnswerMilliseconds.
    void watchServer();
    void answered(uint32_t device);
    // The question's last callback (inside it). libpulse gives up on a question after a while of
    // its own and says so as an error: that is no answer from the server (byTheServer false);
    // any other end is the server's answer.
    void answeredLast(bool byTheServer);
    void stopAsking();    // a question still open is cancelled

    using Clock = std::chrono::steady_clock;
    pa_time_event* tick_ = nullptr;
    pa_operation* question_ = nullptr;  // asked, not yet answered
    Clock::time_point askedAt_;
    std::optional<Clock::time_point> unansweredSince_;  // asked, and no answer since
    std::optional<Clock::time_point> onNoDeviceSince_;  // the answers say it is on no device
};

} // namespace platform
