/*
 * Makes repeatable test bytes, computes what the reference codec turns them into, and runs helper
 * threads beside the calls under test. Each codec run starts from a fresh AdpcmState, so no result
 * depends on an earlier call. FifoWriter and Watchdog start their thread in the constructor and
 * join it in the destructor, so their scope decides when it ends.
 */
#include "FaultSupport.h"

#include "Adpcm.h"
#include "AdpcmReference.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace faults {

QByteArray pattern(int size)
{
    QByteArray out(size, '\0');
    uint32_t x = 0x12345678;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30, since the low bits of such a generator repeat after short periods.
        out[i] = static_cast<char>(x >> 23);
    }
    return out;
}

QByteArray decoded(const QByteArray& vox)
{
    QByteArray out(2 * vox.size(), '\0');
    AdpcmState state;
    reference::DecodeBlock(reinterpret_cast<const uint8_t*>(vox.constData()), reinterpret_cast<uint8_t*>(out.data()),
                           state, static_cast<int32_t>(vox.size()));
    return out;
}

QByteArray encoded(const QByteArray& given)
{
    // An odd last sample is coded twice over: its code, then the code it gets once more.
    const QByteArray samples = given.size() % 2 ? given + given.back() : given;
    QByteArray out(samples.size() / 2, '\0');
    AdpcmState state;
    reference::EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()),
                           reinterpret_cast<uint8_t*>(out.data()), state, static_cast<int32_t>(samples.size()));
    return out;
}

// An exception with an empty text gives the same result as none; one not derived from
// std::exception passes through.
QString errorText(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return {};
}

bool writeFully(int fd, const char* data, int count)
{
    // One write may take fewer bytes than asked: if 4 of 10 go out, the next starts at byte 4 with
    // 6 left.
    while (count > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<int>(n);
    }
    return true;
}

FifoWriter::FifoWriter(const QString& path, std::function<void(int fd)> serve)
{
    ::signal(SIGPIPE, SIG_IGN);
    const QByteArray name = name_ = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0) qFatal("cannot make the FIFO %s", name.constData());
    thread_ = std::thread([name, serve = std::move(serve)] {
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        serve(fd);
        ::close(fd);
    });
}

FifoWriter::~FifoWriter()
{
    // If the reader gave up early, the thread may still wait in open or in a write: a reader
    // opened and closed here ends either wait (the write then fails with EPIPE).
    const int fd = ::open(name_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    thread_.join();
}

// Keeps what as a pointer, so the text must stay valid until the destructor has joined the thread.
Watchdog::Watchdog(int seconds, const char* what)
{
    thread_ = std::thread([this, seconds, what] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a scope that finishes before the wait begins, and wake-ups without
        // a notification.
        if (!finished_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "still not done after %d s, taken as a hang: %s\n", seconds, what);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // Set under the mutex, so the change cannot slip in between the thread's check and its
        // wait and go unnoticed until the timeout.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    thread_.join();
}

} // namespace faults
