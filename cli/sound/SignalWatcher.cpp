/*
 * Passes a caught signal to the event loop as one byte through a socket pair, whose notifier then
 * calls the handler; the sockets and saved actions are file-wide, so only one watcher may exist at
 * a time.
 */
#include "SignalWatcher.h"

#include "OutputFile.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {

// The two ends of the socket pair from the signal handler to the event loop. Only write() is
// async-signal-safe, so the handler does nothing else.
int socketEnds[2] = {-1, -1};
constexpr auto& Watched = OutputFile::EndingSignals;
struct sigaction previous[std::size(Watched)];

void onSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(socketEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(std::function<void()> handler) : handler_(std::move(handler))
{
    // Non-blocking, so a full socket cannot stall the signal handler and the read loop ends once
    // drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, socketEnds) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(socketEnds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // One call per read, not per signal: three waiting bytes give one call, twenty give two.
        char bytes[16];
        while (::read(socketEnds[0], bytes, sizeof bytes) > 0) handler_();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Watched); ++i) sigaction(Watched[i], &action, &previous[i]);
}

SignalWatcher::~SignalWatcher()
{
    if (!notifier_) return;
    // The earlier actions return before the sockets close, so onSignal never writes to a closed
    // descriptor.
    for (size_t i = 0; i < std::size(Watched); ++i) sigaction(Watched[i], &previous[i], nullptr);
    notifier_.reset();
    ::close(socketEnds[0]);
    ::close(socketEnds[1]);
    socketEnds[0] = socketEnds[1] = -1;
}

} // namespace cli
