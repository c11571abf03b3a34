// Feeds known bytes into a pipe source's FIFO at a steady rate, as a microphone delivers sound,
// from a thread of its own, and keeps when each stretch was written: a test can then ask how
// much had gone into the source by a given moment (say, 100 ms before it stopped a recording).
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace soundtest {

class PipeFeeder {
public:
    using Clock = std::chrono::steady_clock;

    // Writes bytes into the FIFO at path (which the server already holds open), bytesPerSecond
    // of them a second in 10 ms stretches, until all are written or stop() is called.
    PipeFeeder(const QString& path, QByteArray bytes, int bytesPerSecond);
    ~PipeFeeder(); // stops and waits for the thread
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    bool opened() const { return opened_; }
    void stop();
    // How many of the bytes had been written by the moment when; all written so far for
    // Clock::now().
    qsizetype writtenBy(Clock::time_point when) const;

private:
    void run(int fd);

    const QByteArray bytes_;
    const int bytesPerSecond_;
    bool opened_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, qsizetype>> written_; // (moment, bytes written by then)
    std::thread thread_;
};

} // namespace soundtest
