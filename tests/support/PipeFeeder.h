// Feeds known bytes into a pipe source's FIFO at a steady rate, as a microphone delivers sound,
// from a thread of its own, and keeps when each stretch was written: a test can then ask how
// much had gone into the source by a given moment (say, 100 ms before it stopped a recording).
#pragma once

#include "PulseModule.h"
#include "SoundTestSupport.h"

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

// What a recording from a pipe source holds of the bytes fed to it (bytes without the pad value):
// the stretch [begin, end) of them it went through, and whether it holds that stretch in order.
// From PulseAudio's source the recording must be that stretch exactly. From PipeWire's the pad is
// passed over, and a stretch of bytes the source skipped counts as in order only when at least as
// much pad stands in for it within the next 512 bytes: its graph, short of processor time (two
// busy cores, a sanitized build), drops a chunk of 128 bytes now and then and delivers a chunk of
// pad a chunk later, so the recording keeps its length and only that dropout is silence.
struct StreamRun {
    qsizetype begin = -1; // -1: the recording does not begin with bytes of the stream
    qsizetype end = -1;
    bool inOrder = false;
    qsizetype skipped = 0; // bytes PipeWire's source dropped (and stood pad in for)
};
StreamRun streamRun(const QByteArray& recorded, const QByteArray& bytes, bool fromPipeWire = onPipeWire());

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
