// Turns the signals that ask a program to end (SIGINT, SIGTERM, SIGHUP from a closed terminal or
// a dropped ssh session, SIGQUIT) into a call in the event loop, so a command can end its work in
// order (for a recording: stop the device and close the file) instead of being killed.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace cli {

class SignalWatcher : public QObject {
public:
    // Catches the signals until the watcher is destroyed; handler runs in the event loop after a
    // signal has arrived.
    explicit SignalWatcher(std::function<void()> handler);
    ~SignalWatcher() override;

private:
    std::function<void()> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace cli
