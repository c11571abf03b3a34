// Helpers for the fault tests: descriptor counts, whole-file reads and writes, expected outputs
// computed with the plain reference codec, and a FIFO with a thread on its other end.
#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace faults {

using testfiles::openDescriptors;
using testfiles::readAll;
using testfiles::wav8;
using testfiles::writeAll;

// size bytes of an irregular pattern, so a byte out of place shows.
QByteArray pattern(int size);

// What the decoder makes of a whole VOX file, and the encoder of whole 8-bit samples.
QByteArray decoded(const QByteArray& vox);
QByteArray encoded(const QByteArray& samples);

// The exception text of what run throws, or "" when it throws nothing.
QString errorText(const std::function<void()>& run);

// A named pipe whose writing end is served by a thread: the thread opens it (which waits until the
// reader has opened it), hands the open descriptor to serve, and closes it when serve returns.
// SIGPIPE is ignored from then on, so a reader that goes away makes a write fail, not the run.
class FifoWriter {
public:
    FifoWriter(const QString& path, std::function<void(int fd)> serve);
    ~FifoWriter(); // waits for the thread
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    QByteArray name_;
    std::thread thread_;
};

// Ends the run with a message when the scope it guards has not finished within its time: a call
// that hangs (for example inside a sound library) then fails the test instead of stalling it.
class Watchdog {
public:
    Watchdog(int seconds, const char* what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

// Writes all count bytes to fd; false on an error.
bool writeFully(int fd, const char* data, int count);

} // namespace faults
