#include "PipeFeeder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace soundtest {

PipeFeeder::PipeFeeder(const QString& path, QByteArray bytes, int bytesPerSecond, qsizetype ahead)
    : bytes_(std::move(bytes)), bytesPerSecond_(bytesPerSecond), ahead_(ahead)
{
    ::signal(SIGPIPE, SIG_IGN);
    // The server reads the FIFO for as long as it runs, so this open does not wait.
    // Not blocking: a reader that stops reading (a server's pipe source with no recording left)
    // must not hold stop() up for good.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    opened_ = fd >= 0;
    if (opened_) thread_ = std::thread([this, fd] { run(fd); });
}

PipeFeeder::~PipeFeeder()
{
    stop();
}

void PipeFeeder::stop()
{
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void PipeFeeder::run(int fd)
{
    const qsizetype stretch = std::max(1, bytesPerSecond_ / 100);
    const Clock::time_point start = Clock::now();
    qsizetype done = 0;
    for (int n = ahead_ > 0 ? 0 : 1; done < bytes_.size() && !stopping_; ++n) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * n));
        const qsizetype due = std::min<qsizetype>(bytes_.size(), ahead_ + stretch * n);
        while (done < due) {
            const ssize_t wrote = ::write(fd, bytes_.constData() + done, size_t(due - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0 && errno == EAGAIN && !stopping_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (wrote <= 0) break;
            done += wrote;
        }
        if (done < due) break;
        // Counted once write has returned: by then the bytes are in the FIFO.
        std::lock_guard<std::mutex> lock(mutex_);
        written_.emplace_back(Clock::now(), done);
    }
    ::close(fd);
}

qsizetype PipeFeeder::writtenBy(Clock::time_point when) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    qsizetype count = 0;
    for (const auto& [moment, total] : written_) {
        if (moment > when) break;
        count = total;
    }
    return count;
}

QByteArray withoutPadValue(QByteArray bytes)
{
    for (char& b : bytes)
        if (b == PipePad) b = char(uint8_t(PipePad) + 1);
    return bytes;
}

StreamRun streamRun(const QByteArray& recorded, const QByteArray& bytes, bool fromPipeWire)
{
    StreamRun run;
    if (!fromPipeWire) {
        run.begin = bytes.indexOf(recorded.left(32));
        if (run.begin < 0) return run;
        run.end = run.begin + recorded.size();
        run.inOrder = bytes.mid(run.begin, recorded.size()) == recorded;
        return run;
    }
    // A stretch skipped further than this is no dropout of PipeWire's but a fault.
    constexpr qsizetype furthestSkip = 1024;
    constexpr qsizetype padWithin = 512;
    const QByteArrayView stream(bytes);
    qsizetype owed = 0;      // skipped bytes no pad has stood in for yet
    qsizetype owedSince = 0; // bytes of the stream recorded since the oldest of them was skipped
    for (qsizetype i = 0; i < recorded.size();) {
        if (recorded[i] == PipePad) {
            qsizetype pad = 0;
            for (; i < recorded.size() && recorded[i] == PipePad; ++i) ++pad;
            owed -= std::min(owed, pad);
            if (owed == 0) owedSince = 0;
            continue;
        }
        if (run.begin < 0) {
            qsizetype next = i;
            while (next < recorded.size() && recorded[next] != PipePad && next - i < 32) ++next;
            run.begin = bytes.indexOf(QByteArrayView(recorded).sliced(i, next - i));
            if (run.begin < 0) return run;
            run.end = run.begin;
        }
        // As far as the recording follows the stream from here.
        qsizetype n = 0;
        while (i + n < recorded.size() && run.end + n < bytes.size() && recorded[i + n] == bytes[run.end + n]) ++n;
        if (n > 0) {
            i += n;
            run.end += n;
            if (owed > 0 && (owedSince += n) > padWithin) return run;
            continue;
        }
        // It does not: the stream resumes further on (a chunk the source dropped), or this is a fault.
        qsizetype length = 0;
        while (i + length < recorded.size() && recorded[i + length] != PipePad && length < 16) ++length;
        const QByteArrayView rest = QByteArrayView(recorded).sliced(i, length);
        qsizetype at = run.end + 1;
        while (at <= run.end + furthestSkip && !(at + length <= stream.size() && stream.sliced(at, length) == rest)) ++at;
        if (at > run.end + furthestSkip) return run;
        owed += at - run.end;
        run.skipped += at - run.end;
        run.end = at;
    }
    run.inOrder = run.begin >= 0;
    return run;
}

OwnPipeSource::OwnPipeSource(const QString& name, const QString& fifo)
    : name_(name), fifo_(fifo),
      module_(QStringLiteral("module-pipe-source"),
              {QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo, QStringLiteral("format=u8"),
               QStringLiteral("rate=8000"), QStringLiteral("channels=1"),
               QStringLiteral("source_properties=device.description=") + name})
{
}

int OwnPipeSource::device() const
{
    return loaded() ? faults::waitForInputDevice(name_) : -1;
}

} // namespace soundtest
