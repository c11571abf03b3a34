// The one connection of a process to the sound server, over libpulse's asynchronous API on a
// threaded main loop.
//
// Made on first use (never at start-up: a conversion touches no audio code). The server's
// thread keeps the device lists current from the server's change events; when the server goes
// away the connection says so once (lostHandler, called in the server's thread) and is tried
// again in the background every SoundTiming::ReconnectMilliseconds until the server is back.
//
// Everything that touches libpulse objects holds the main loop's lock (Lock): the server's
// thread holds it whenever it runs a callback. The lock may be taken again by its holder.
#pragma once

#include "PulseDeviceList.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <string>

namespace platform {

class PulseConnection {
public:
    // The process's connection, made on the first call.
    static PulseConnection& instance();
    // Whether the connection has been made in this process (without making it).
    static bool made();

    // The names the server shows for this program's streams; they apply to connections made
    // after the call (the first, normally: set them before any sound).
    static void setIdentity(const std::string& applicationName, const std::string& iconName);
    static const std::string& applicationName();
    static const std::string& iconName();

    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // True when connected with the device lists in hand. When not, it starts a retry at once
    // and waits for its answer, at most SoundTiming::ConnectWaitMilliseconds. UI thread, lock
    // not held.
    bool connect();
    // Connected now (lock held).
    bool ready() const { return ready_; }
    // The context of the connection now (lock held); nullptr while the server is away.
    pa_context* context() const { return context_; }
    pa_threaded_mainloop* loop() const { return loop_; }
    // The device lists as last heard from the server (lock held; empty while it is away).
    const PulseDeviceList& devices() const { return devices_; }

    // Called in the server's thread, lock held: the connection was lost (once per outage), or
    // the device lists changed.
    std::function<void()> lostHandler;
    std::function<void()> devicesChanged;
    // A sink (output) or source (input) of this server index was removed (server's thread).
    std::function<void(Direction direction, uint32_t index)> deviceRemoved;

private:
    PulseConnection();
    ~PulseConnection() = delete;  // lives as long as the process

    void startContext();  // lock held
    void dropContext();   // lock held
    void scheduleRetry(int milliseconds);
    void stateChanged();
    void refresh(pa_subscription_event_type_t facility);
    void listed();
    static void roundAnswered(void* round);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;
    bool ready_ = false;
    bool attemptDone_ = false;  // the last connection attempt has an answer
    int listsPending_ = 0;
    PulseDeviceList devices_;
    PulseDeviceList incoming_;
};

} // namespace platform
