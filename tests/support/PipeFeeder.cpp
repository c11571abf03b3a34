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

QByteArray padRemoved(const QByteArray& recorded)
{
    QByteArray out = recorded;
    out.removeIf([](char b) { return b == PipePad; });
    return out;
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
