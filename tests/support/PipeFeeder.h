// Feeds known bytes into a pipe source's FIFO at a steady rate, as a microphone delivers sound,
// from a thread of its own, and keeps when each stretch was written: a test can then ask how
// much had gone into the source by a given moment (say, 100 ms before it stopped a recording).
#pragma once

#include "PulseModule.h"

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
    // of them a second in 10 ms stretches, until all are written or stop() is called. With ahead,
    // that many more go in at once at the start and the pace keeps them in the FIFO: a cushion,
    // so a source that reads the FIFO once a cycle (PipeWire's) always finds a cycle's worth.
    PipeFeeder(const QString& path, QByteArray bytes, int bytesPerSecond, qsizetype ahead = 0);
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
    const qsizetype ahead_;
    bool opened_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, qsizetype>> written_; // (moment, bytes written by then)
    std::thread thread_;
};

// What PipeWire's pipe source delivers for every stretch of a cycle its FIFO cannot fill: u8
// silence. Its PulseAudio counterpart delivers only what was written.
constexpr char PipePad = '\x80';

// The bytes with every PipePad turned into the next value, so that the pad in a recording can be
// told from them.
QByteArray withoutPadValue(QByteArray bytes);
// The recording without the pad: what the source delivered of the bytes written to it.
QByteArray padRemoved(const QByteArray& recorded);

// A pipe source of one test's own (module-pipe-source on a FIFO of its own, 8000 Hz mono u8,
// unloaded at the end), so that no bytes an earlier test left in a shared FIFO come before this
// test's: PipeWire reads a pipe only while something records from it, and then at the pace of
// its graph.
class OwnPipeSource {
public:
    OwnPipeSource(const QString& name, const QString& fifo);
    bool loaded() const { return module_.loaded(); }
    const QString& fifo() const { return fifo_; }
    // Its wave-audio device number once the device list shows it, -1 if it never does.
    int device() const;

private:
    QString name_;
    QString fifo_;
    faults::PulseModule module_;
};

} // namespace soundtest
