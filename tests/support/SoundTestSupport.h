// Helpers for tests that use the private PulseAudio server of the "pulse" CTest fixture.
//
// Linking this library points the program at the server before main (the sound backend reads
// the server's address when it connects). It plays known bytes into the server, records what
// the null sink plays, and judges sound by correlation or frequency, never by exact sample counts:
// on a busy machine a capture starts late and the null sink's clock wanders.
#pragma once

#include <QProcess>
#include <sys/types.h>
#include <QProcessEnvironment>
#include <QStringList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace soundtest {

// Points this process (and the programs it starts) at the private server, unless the environment
// already names one. Safe to call more than once.
void useTestServer();

// Which private server the tests run on: GRISP_SOUND_SERVER=pipewire (PipeWire with its PulseAudio
// service) or anything else (PulseAudio).
bool onPipeWire();
// The folder of the server the tests use (GRISP_PULSE_DIR, else the shared server's of that kind).
QString pulseDir();
QString sinkName();             // the null sink, the default sink
QString monitorSourceName();    // the sink's monitor remapped to 8000 Hz mono u8; the default source
QString pipeSourceName(int n);  // n = 1 or 2: a source fed from a FIFO, 8000 Hz mono u8
QString pipePath(int n);        // its FIFO

// A sine tone of 8-bit unsigned samples (128 = silence).
std::vector<uint8_t> tone(double frequency, int rate, double seconds, double amplitude = 90);

// Runs the event loop until done() holds or timeoutMs has passed; returns done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Plays raw 8-bit unsigned mono samples into the server's sink at the given rate (pacat) and
// waits until pacat has played them (up to timeoutMs). False if pacat failed.
bool playBytes(const std::vector<uint8_t>& samples, int rate, int timeoutMs = 30000);
// The same, without waiting: the returned process plays in the background.
std::unique_ptr<QProcess> startPlaying(const std::vector<uint8_t>& samples, int rate);

// Writes bytes into a pipe source's FIFO (n = 1 or 2); false if it could not.
bool writePipe(int n, const std::vector<uint8_t>& bytes);

// Records raw 8-bit unsigned mono samples at a rate from a source (default: the sink's monitor)
// in the background (parec).
class Capture {
public:
    explicit Capture(int rate = 8000, const QString& source = QString());
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool started() const;
    // What has arrived so far.
    const std::vector<uint8_t>& samples();
    // Waits (event loop running) until the capture holds a stretch of sound: at least
    // `loudSamples` samples farther than `threshold` from silence. Returns whether it did.
    bool waitForSound(int loudSamples, int timeoutMs, int threshold = 20);
    // Waits until `count` samples have arrived; returns whether they did.
    bool waitForSamples(size_t count, int timeoutMs);
    void stop();

private:
    void read();

    std::unique_ptr<QProcess> process_;
    std::vector<uint8_t> samples_;
};

// The highest normalised cross-correlation (-1...1) of needle against any stretch of haystack
// (both mean-free before comparing); `lag` gets the haystack offset where it was found.
double bestCorrelation(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle,
                       size_t* lag = nullptr);
// The frequency with the strongest component in samples taken at rate, searched in 1-Hz steps
// from 20 Hz to the Nyquist frequency.
double dominantFrequency(const std::vector<uint8_t>& samples, int rate);
// Samples farther than threshold from silence.
size_t loudSamples(const std::vector<uint8_t>& samples, int threshold = 20);

} // namespace soundtest

namespace soundtest {

// A sound server of one test's own (start-pulse.sh in a folder of its own), for tests that kill
// or reconfigure a server: the shared one stays up for the rest. Programs started with
// environment() talk to it; pactl() runs pactl against it.
class PrivateServer {
public:
    explicit PrivateServer(const QString& dir);
    ~PrivateServer(); // stops it if it still runs
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool running() const;
    QProcessEnvironment environment() const;
    QString pipePath(int n) const; // its FIFOs, as in the shared server
    // pactl with these arguments against this server; true when it succeeded.
    bool pactl(const QStringList& arguments) const;
    // Kills the server at once (SIGKILL), as a crash would; true when it is gone.
    bool kill();
    // Stops every process of the server (SIGSTOP), as a loaded machine, a debugger or a suspend
    // does, and lets them run on (SIGCONT); true when each signal reached them all.
    bool pause();
    bool resume();

private:
    // The server's processes, the PulseAudio service last (PipeWire's server is several).
    std::vector<pid_t> processes() const;
    bool signalAll(int signal) const;

    QString dir_;
    qint64 pid_ = 0;
};

} // namespace soundtest
