/*
 * Wraps one POSIX file descriptor in a movable owner that reads and writes whole byte counts and
 * turns system errors into EInOutError. The open functions and the standard stream functions each
 * yield an object holding its own descriptor, which close() or the destructor releases. A value of
 * -1 in fd_ means nothing is open: reads, writes and seeks then throw code 103, while the queries
 * answer with a negative or empty result. Reads, writes and seeks share the descriptor's single
 * file offset, so their order matters.
 */
#include "ByteFile.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace grisp {

namespace {

int openFile(const std::string& name, int flags)
{
    int fd;
    do {
        // The mode 0666 counts only when O_CREAT makes a new file, and the process umask reduces
        // it; O_CLOEXEC keeps the descriptor out of programs started later.
        fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw ByteFile::errorFor(errno, name);
    return fd;
}

} // namespace

EInOutError ByteFile::errorFor(int errorNumber, const std::string& name)
{
    return EInOutError::forSystemError(errorNumber, name);
}

ByteFile ByteFile::openExisting(const std::string& name, Access access)
{
    return ByteFile(openFile(name, access == Access::ReadOnly ? O_RDONLY : O_RDWR));
}

ByteFile ByteFile::create(const std::string& name)
{
    return ByteFile(openFile(name, O_RDWR | O_CREAT | O_TRUNC));
}

ByteFile ByteFile::openForWriting(const std::string& name)
{
    // Without O_TRUNC an existing file keeps its contents, so writing fewer bytes than it holds
    // leaves the old tail in place.
    return ByteFile(openFile(name, O_RDWR | O_CREAT));
}

namespace {

int duplicate(int fd)
{
    // The copy can be closed without closing the standard stream itself, but both share one file
    // offset.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw ByteFile::errorFor(errno);
    return copy;
}

} // namespace

ByteFile ByteFile::standardInput() { return ByteFile(duplicate(STDIN_FILENO)); }

ByteFile ByteFile::standardOutput() { return ByteFile(duplicate(STDOUT_FILENO)); }

ByteFile::ByteFile(ByteFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ByteFile::~ByteFile()
{
    if (fd_ >= 0) ::close(fd_);
}

// Loops because a pipe may deliver less than asked: for a count of 100, reads of 60 and 40 return
// 100. A result below count means the end was reached.
int ByteFile::read(void* buffer, int count)
{
    if (fd_ < 0) throw EInOutError(103, "File not open");
    auto* out = static_cast<char*>(buffer);
    int total = 0;
    while (total < count) {
        ssize_t n = ::read(fd_, out + total, static_cast<size_t>(count - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errorFor(errno);
        }
        if (n == 0) break;
        total += static_cast<int>(n);
    }
    countRead(static_cast<uint64_t>(total));
    return total;
}

void ByteFile::write(const void* buffer, int count)
{
    if (fd_ < 0) throw EInOutError(103, "File not open");
    const auto* in = static_cast<const char*>(buffer);
    int total = 0;
    while (total < count) {
        ssize_t n = ::write(fd_, in + total, static_cast<size_t>(count - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errorFor(errno);
        }
        if (n == 0) throw EInOutError(101, "Disk full");
        total += static_cast<int>(n);
    }
}

void ByteFile::seek(int64_t position)
{
    if (fd_ < 0) throw EInOutError(103, "File not open");
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) throw errorFor(errno);
}

bool ByteFile::canSeek() const
{
    // Moving by 0 from the current offset changes nothing, yet fails on a pipe.
    return fd_ >= 0 && ::lseek(fd_, 0, SEEK_CUR) >= 0;
}

int64_t ByteFile::position() const
{
    return fd_ >= 0 ? static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR)) : -1;
}

int64_t ByteFile::regularSize() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ByteFile::isFolder() const
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode);
}

ByteFile::Status ByteFile::status() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
    return {S_ISDIR(st.st_mode), S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1,
            static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool ByteFile::Status::isNamed(const std::string& name) const
{
    struct stat st {};
    // stat follows symbolic links, so a link to the file matches too; inode 0 matches no name.
    if (inode == 0 || ::stat(name.c_str(), &st) != 0) return false;
    return static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode;
}

void ByteFile::takeOwnerAndMode(unsigned owner, unsigned group, unsigned mode)
{
    if (fd_ < 0) return;
    // Owner goes first, since changing it can clear the set-user-ID and set-group-ID bits that
    // fchmod then sets. Failure of either is ignored.
    [[maybe_unused]] const int owned = ::fchown(fd_, owner, group);
    [[maybe_unused]] const int moded = ::fchmod(fd_, mode);
}

void ByteFile::close()
{
    if (fd_ < 0) return;
    // fd_ is cleared before closing, so a throw here cannot lead the destructor to close the same
    // number again.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) < 0 && errno != EINTR) throw errorFor(errno);
}

bool ByteFile::sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0) return false;
    if (::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace grisp
