/*
 * Gives sound tests a known server to talk to, sound to feed it and ways to judge what comes back.
 * The server's address is put into the environment before main, and the pacat child processes
 * inherit it, so they reach the same server as the test. Playback and capture advance as Qt
 * handles the events of those children, which is why waiting goes through waitUntil. The analysis
 * functions work on plain sample vectors and need no server. PrivateServer starts a separate
 * server by script and steers it with signals, using the process ids found in its folder.
 */
#include "SoundTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace soundtest {

namespace {

QString fromEnvironment(const char* name, const QString& fallback)
{
    // An unset variable and an empty one both give an empty value here, so either selects the
    // fallback.
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

void setIfUnset(const char* name, const QString& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value.toLocal8Bit());
}

// A program that links this support talks to the private server: its address is in the
// environment before main, so before any device opens.
[[maybe_unused]] const bool pointedAtTestServer = (useTestServer(), true);

} // namespace

bool onPipeWire()
{
    return qgetenv("GRISP_SOUND_SERVER") == "pipewire";
}

QString pulseDir()
{
    return fromEnvironment("GRISP_PULSE_DIR", onPipeWire() ? QStringLiteral(GRISP_PIPEWIRE_DIR) : QStringLiteral(GRISP_PULSE_DIR));
}

namespace {

// Where the PulseAudio socket of a server started in dir is: PipeWire's PulseAudio service keeps
// it in the "pulse" folder of its runtime folder.
QString runtimeDir(const QString& dir)
{
    return dir + (onPipeWire() ? QStringLiteral("/runtime/pulse") : QStringLiteral("/runtime"));
}

} // namespace

// Each variable is set only when it is unset or empty, so an address given from outside wins and a
// second call changes nothing. Storing GRISP_PULSE_DIR as well lets child programs derive the same
// folder.
void useTestServer()
{
    const QString dir = pulseDir();
    setIfUnset("PULSE_SERVER", QStringLiteral("unix:") + runtimeDir(dir) + QStringLiteral("/native"));
    setIfUnset("PULSE_RUNTIME_PATH", runtimeDir(dir));
    setIfUnset("PULSE_STATE_PATH", dir + QStringLiteral("/state"));
    setIfUnset("PULSE_COOKIE", dir + QStringLiteral("/state/cookie"));
    setIfUnset("GRISP_PULSE_DIR", dir);
}

QString sinkName()
{
    return fromEnvironment("GRISP_TEST_SINK", QStringLiteral("grisp_sink"));
}

QString monitorSourceName()
{
    return fromEnvironment("GRISP_TEST_SOURCE", QStringLiteral("grisp_mic"));
}

QString pipeSourceName(int n)
{
    // Any n other than 2 selects the first pipe; pipePath follows the same rule, so name and FIFO
    // stay paired.
    return n == 2 ? fromEnvironment("GRISP_TEST_PIPE2_SOURCE", QStringLiteral("grisp_pipe2"))
                  : fromEnvironment("GRISP_TEST_PIPE_SOURCE", QStringLiteral("grisp_pipe"));
}

QString pipePath(int n)
{
    return n == 2 ? fromEnvironment("GRISP_TEST_PIPE2", pulseDir() + QStringLiteral("/pipe2"))
                  : fromEnvironment("GRISP_TEST_PIPE", pulseDir() + QStringLiteral("/pipe"));
}

std::vector<uint8_t> tone(double frequency, int rate, double seconds, double amplitude)
{
    // The length is rounded to the nearest sample: 8000 Hz for 0.5 s gives 4000.
    std::vector<uint8_t> samples(size_t(std::lround(rate * seconds)));
    // The default amplitude of 90 spans 38 to 218. An amplitude above 127 can leave the 0 to 255
    // range of a byte and wrap.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(std::lround(128 + amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)));
    return samples;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. It is called again on each round and must bear repetition.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // QProcess learns of output and exits through these events; without them a condition on a
        // child process could not change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the loop from spinning at full load while there are no events.
        QThread::msleep(2);
    }
    return true;
}

namespace {

QStringList rawArguments(int rate)
{
    return {QStringLiteral("--raw"), QStringLiteral("--format=u8"), QStringLiteral("--channels=1"),
            QStringLiteral("--rate=%1").arg(rate)};
}

} // namespace

// The result is never null: if pacat does not start, the caller gets a process that is not
// running.
std::unique_ptr<QProcess> startPlaying(const std::vector<uint8_t>& samples, int rate)
{
    useTestServer();
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QStringLiteral("--playback"), QStringLiteral("--device=") + sinkName()};
    arguments += rawArguments(rate);
    process->start(QStringLiteral("pacat"), arguments);
    if (!process->waitForStarted(10000))
        return process;
    process->write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size()));
    // The channel closes only after the buffered samples are written. pacat then sees the end of
    // its input and can finish; the caller has to keep events running until then.
    process->closeWriteChannel();
    return process;
}

bool playBytes(const std::vector<uint8_t>& samples, int rate, int timeoutMs)
{
    auto process = startPlaying(samples, rate);
    if (process->state() == QProcess::NotRunning && process->exitCode() != 0)
        return false;
    // This wait also pushes the buffered samples to pacat, besides noticing its exit.
    const bool finished = waitUntil([&] { return process->state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        process->kill();
        // Collects the killed child before the QProcess is destroyed.
        process->waitForFinished();
        return false;
    }
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

bool writePipe(int n, const std::vector<uint8_t>& bytes)
{
    // O_RDWR does not wait for a reader; the server keeps its end open.
    const int fd = ::open(pipePath(n).toLocal8Bit().constData(), O_RDWR);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the next one continues at the offset
        // reached: after 4096 of 6000, the remaining 1904 are offered.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            break;
        done += size_t(written);
    }
    ::close(fd);
    return done == bytes.size();
}

Capture::Capture(int rate, const QString& source) : process_(std::make_unique<QProcess>())
{
    useTestServer();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With the default sink name, an empty source records from "grisp_sink.monitor", which carries
    // what the sink plays.
    const QString device = source.isEmpty() ? sinkName() + QStringLiteral(".monitor") : source;
    QStringList arguments = {QStringLiteral("--record"), QStringLiteral("--device=") + device,
                             QStringLiteral("--latency-msec=20")};
    arguments += rawArguments(rate);
    process_->start(QStringLiteral("pacat"), arguments);
    // The outcome is not reported here; started() tells whether pacat is running.
    process_->waitForStarted(10000);
}

Capture::~Capture()
{
    stop();
}

bool Capture::started() const
{
    return process_ && process_->state() == QProcess::Running;
}

void Capture::read()
{
    if (!process_)
        return;
    const QByteArray chunk = process_->readAllStandardOutput();
    // Appends, so samples_ holds the whole recording. Where char is signed, the conversion
    // restores the unsigned value: -128 becomes 128, which is silence.
    samples_.insert(samples_.end(), chunk.begin(), chunk.end());
}

// The returned reference stays valid for the life of the Capture, but a later read may reallocate
// the buffer and invalidate iterators into it.
const std::vector<uint8_t>& Capture::samples()
{
    read();
    return samples_;
}

bool Capture::waitForSound(int loud, int timeoutMs, int threshold)
{
    // Each round counts over the whole recording so far, so the loud samples need not be adjacent,
    // and sound captured before the call counts too.
    return waitUntil([&] { return loudSamples(samples(), threshold) >= size_t(loud); }, timeoutMs);
}

bool Capture::waitForSamples(size_t count, int timeoutMs)
{
    return waitUntil([&] { return samples().size() >= count; }, timeoutMs);
}

// Can be called repeatedly, and the destructor relies on that. Samples already collected stay
// available through samples().
void Capture::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    read();
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    // Fetches what pacat delivered between the first read and its exit; without it the tail of the
    // recording would be missing until the next samples() call.
    read();
}

// Slides needle over haystack and computes the normalised correlation at each offset. With
// haystack {128, 128, 138, 118} and needle {138, 118}, offset 0 is flat and skipped, offset 1
// gives -1 and offset 2 gives 1, so the result is 1 with lag 2. An empty, overlong or constant
// needle returns 0 and leaves *lag unwritten.
double bestCorrelation(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle, size_t* lag)
{
    if (needle.empty() || haystack.size() < needle.size())
        return 0;
    const size_t n = needle.size();
    double needleMean = 0;
    for (uint8_t v : needle)
        needleMean += v;
    needleMean /= double(n);
    std::vector<double> b(n);
    double bb = 0;
    for (size_t i = 0; i < n; ++i) {
        b[i] = needle[i] - needleMean;
        bb += b[i] * b[i];
    }
    if (bb == 0)
        return 0;
    // Running sums give each window's mean and energy in constant time.
    double sum = 0, sumSquares = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += haystack[i];
        sumSquares += double(haystack[i]) * haystack[i];
    }
    // Lies below any real correlation, so the first window that is not flat replaces it. If none
    // does, the final check turns it into 0.
    double best = -2;
    size_t bestLag = 0;
    for (size_t offset = 0;; ++offset) {
        const double mean = sum / double(n);
        const double energy = sumSquares - double(n) * mean * mean;
        // A flat window has no shape to compare and would divide by zero; the small margin absorbs
        // rounding in the running sums.
        if (energy > 1e-9) {
            double ab = 0;
            for (size_t i = 0; i < n; ++i)
                ab += haystack[offset + i] * b[i];  // the window's mean times sum(b) = 0 drops out
            const double r = ab / std::sqrt(energy * bb);
            if (r > best) {
                best = r;
                bestLag = offset;
            }
        }
        // The last window ends at the last sample, and sliding further would read past the end.
        if (offset + n >= haystack.size())
            break;
        // Moves the window by one: the sample after it enters the sums and its first sample leaves
        // them.
        sum += double(haystack[offset + n]) - haystack[offset];
        sumSquares += double(haystack[offset + n]) * haystack[offset + n] - double(haystack[offset]) * haystack[offset];
    }
    if (lag)
        *lag = bestLag;
    return best < -1 ? 0 : best;
}

double dominantFrequency(const std::vector<uint8_t>& samples, int rate)
{
    if (samples.empty())
        return 0;
    // Subtracting the mean removes the constant offset around 128, which would otherwise leak into
    // the low frequencies.
    double mean = 0;
    for (uint8_t v : samples)
        mean += v;
    mean /= double(samples.size());
    double bestPower = -1, bestFrequency = 0;
    // Every candidate takes a full pass over the samples, so the cost grows with rate times
    // length. At 8000 Hz the search ends at 4000.
    for (int f = 20; f <= rate / 2; ++f) {
        // Goertzel at f.
        const double w = 2 * M_PI * f / rate;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (uint8_t v : samples) {
            const double s0 = (v - mean) + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // On a tie the lower frequency stays. Constant input has power 0 everywhere, which beats
        // the initial -1 once, so the result is 20.
        if (power > bestPower) {
            bestPower = power;
            bestFrequency = f;
        }
    }
    return bestFrequency;
}

size_t loudSamples(const std::vector<uint8_t>& samples, int threshold)
{
    size_t loud = 0;
    // The comparison is strict: with threshold 20, 148 and 108 are still quiet, while 149 and 107
    // count.
    for (uint8_t v : samples)
        loud += std::abs(int(v) - 128) > threshold;
    return loud;
}

} // namespace soundtest

namespace soundtest {

namespace {

QString serverScript(const char* action)
{
    // The action "start" gives start-pipewire.sh or start-pulse.sh, depending on the kind of
    // server under test.
    return QStringLiteral(GRISP_SUPPORT_DIR "/") + QLatin1String(action)
        + (onPipeWire() ? QStringLiteral("-pipewire.sh") : QStringLiteral("-pulse.sh"));
}

} // namespace

PrivateServer::PrivateServer(const QString& dir) : dir_(dir)
{
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(serverScript("start"), {dir_});
    // On failure pid_ stays 0, so running() is false; that is how a test learns that the server
    // did not come up.
    if (!start.waitForFinished(60000) || start.exitCode() != 0) return;
    QFile pidFile(dir_ + QStringLiteral("/pid"));
    if (pidFile.open(QIODevice::ReadOnly)) pid_ = pidFile.readAll().trimmed().toLongLong();
}

PrivateServer::~PrivateServer()
{
    if (!running()) return;
    signalAll(SIGCONT); // a server left paused by a failed test would not stop
    QProcess::execute(serverScript("stop"), {dir_});
}

bool PrivateServer::running() const
{
    // Signal 0 delivers nothing and only checks that the process exists, so a paused server still
    // counts as running. The test for a positive id matters because kill() treats 0 as the
    // caller's own process group.
    return pid_ > 0 && ::kill(pid_t(pid_), 0) == 0;
}

QProcessEnvironment PrivateServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These inserts replace the values useTestServer() put into this process's environment, so
    // children reach this server and not the shared one.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtimeDir(dir_) + QStringLiteral("/native"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtimeDir(dir_));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir_ + QStringLiteral("/state"));
    environment.insert(QStringLiteral("PULSE_COOKIE"), dir_ + QStringLiteral("/state/cookie"));
    return environment;
}

QString PrivateServer::pipePath(int n) const
{
    return dir_ + (n == 2 ? QStringLiteral("/pipe2") : QStringLiteral("/pipe"));
}

bool PrivateServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("pactl"), arguments);
    // waitForFinished is also false when pactl could not start or took over 20 seconds.
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::vector<pid_t> PrivateServer::processes() const
{
    std::vector<pid_t> pids;
    QFile pidsFile(dir_ + QStringLiteral("/pids"));
    if (onPipeWire() && pidsFile.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = pidsFile.readAll().split('\n');
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (const qint64 pid = line->trimmed().toLongLong(); pid > 0) pids.push_back(pid_t(pid));
    }
    // PulseAudio takes this path, as does PipeWire when its list is unreadable or empty.
    if (pids.empty()) pids.push_back(pid_t(pid_));
    return pids;
}

bool PrivateServer::signalAll(int signal) const
{
    bool all = true;
    // The kill call stands before "&& all", so the remaining processes are still signalled after
    // one fails.
    for (pid_t pid : processes())
        all = ::kill(pid, signal) == 0 && all;
    return all;
}

bool PrivateServer::kill()
{
    if (!running()) return false;
    // PipeWire's server is three processes: a crash of the PulseAudio service alone is what the
    // programs see; the others go too, as when the whole server dies. PulseAudio's is the one.
    signalAll(SIGKILL);
    // A process may outlive the SIGKILL call briefly, so this waits until pid_ no longer exists.
    // The destructor then finds nothing running and skips the stop script.
    return waitUntil([&] { return !running(); }, 10000);
}

bool PrivateServer::pause()
{
    return running() && signalAll(SIGSTOP);
}

bool PrivateServer::resume()
{
    return signalAll(SIGCONT);
}

} // namespace soundtest
