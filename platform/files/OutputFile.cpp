#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace grisp {

namespace {

// The temporary files a signal handler must remove: one slot per output being written, so
// that conversions running side by side each have theirs. A slot is claimed and its name copied
// in before the file exists, and freed only once the file is gone or renamed. The handler touches
// nothing but these atomics and the names, and calls only async-signal-safe functions.
enum SlotState : int { Free, Claimed, Creating, Made };
// Constant-initialized to zero, so the slots cost nothing until used (no start-up pass over them).
struct PendingSlot {
    std::atomic<int> state{Free};
    char name[PATH_MAX + 1] = {};
};
constexpr int SlotCount = 256;
PendingSlot pendingSlots[SlotCount];
// Set by the handler before it removes anything: no new temporary file is made after that.
std::atomic<bool> dying{false};

// A free slot holding name, or -1 when none is free (the file is then not removed on a signal).
int claimSlot(const std::string& name)
{
    if (name.size() > PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (pendingSlots[i].state.compare_exchange_strong(expected, Claimed)) {
            std::memcpy(pendingSlots[i].name, name.c_str(), name.size() + 1);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0) pendingSlots[slot].state = Free;
}

// Makes the temporary file of a claimed slot. Between the mark and the file's creation the
// handler waits, so a file made by another thread while it runs is not left behind.
int createPending(int slot, const std::string& name)
{
    if (slot >= 0) {
        pendingSlots[slot].state = Creating;
        if (dying) {
            // The process is ending on a signal; this thread makes nothing more, and says so
            // at once, so the handler does not wait for it.
            pendingSlots[slot].state = Claimed;
            for (;;) ::pause();
        }
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (slot >= 0) pendingSlots[slot].state = fd >= 0 ? Made : Claimed;
    return fd;
}

void onSignal(int signal)
{
    dying = true;
    // Waits (a little at most: the creator may be this very thread) for files being made.
    for (int round = 0; round < 200; ++round) {
        bool creating = false;
        for (const PendingSlot& slot : pendingSlots) creating |= slot.state == Creating;
        if (!creating) break;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    for (const PendingSlot& slot : pendingSlots) {
        const int state = slot.state;
        if (state == Creating || state == Made) ::unlink(slot.name);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installIfUnhandled(int signal)
{
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name unique to this process and job, hidden beside the target.
std::string temporaryName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> jobs{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".grisp-%ld-%u-%u", static_cast<long>(::getpid()), jobs++, attempt);
    return folderOf(target) + "/." + baseOf(target) + suffix;
}

} // namespace

OutputFile OutputFile::open(const std::string& target)
{
    OutputFile output;
    output.target_ = target;
    struct stat st {};
    // A link is followed to the file it names, which is what gets replaced; only a link is
    // resolved (resolving reads every folder of the path).
    bool resolve = false;
    int looked = ::lstat(target.c_str(), &st);
    if (looked == 0 && S_ISLNK(st.st_mode)) {
        looked = ::stat(target.c_str(), &st);
        resolve = true;
    }
    if (looked == 0) {
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
            output.file_ = ByteFile::create(target);
            return output;
        }
        // A file this process may not write keeps its protection: it is not replaced either.
        if (::access(target.c_str(), W_OK) != 0) throw ByteFile::errorFor(errno, target);
        output.existed_ = true;
        output.mode_ = st.st_mode & 07777;
        output.owner_ = st.st_uid;
        output.group_ = st.st_gid;
        char resolved[PATH_MAX];
        if (resolve && ::realpath(target.c_str(), resolved)) output.target_ = resolved;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(output.target_, attempt);
        const int slot = claimSlot(name);
        const int fd = createPending(slot, name);
        if (fd >= 0) {
            output.file_ = ByteFile::adopt(fd);
            output.temporary_ = name;
            output.slot_ = slot;
            return output;
        }
        const int error = errno;
        releaseSlot(slot);
        if (error != EEXIST && error != EINTR) break;
    }
    // No new file can be made there: the target is written in place, with its own error if any.
    output.file_ = ByteFile::create(target);
    return output;
}

OutputFile OutputFile::standardOutput()
{
    OutputFile output;
    output.file_ = ByteFile::standardOutput();
    return output;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)), target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})), slot_(std::exchange(other.slot_, -1)), existed_(other.existed_),
      mode_(other.mode_), owner_(other.owner_), group_(other.group_)
{
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        slot_ = std::exchange(other.slot_, -1);
        existed_ = other.existed_;
        mode_ = other.mode_;
        owner_ = other.owner_;
        group_ = other.group_;
    }
    return *this;
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard() noexcept
{
    if (temporary_.empty()) return;
    file_ = ByteFile();
    ::unlink(temporary_.c_str());
    releaseSlot(std::exchange(slot_, -1));
    temporary_.clear();
}

void OutputFile::commit()
{
    if (temporary_.empty()) {
        file_.close();
        return;
    }
    const std::string name = temporary_;
    try {
        if (existed_) file_.takeOwnerAndMode(owner_, group_, mode_);
        file_.close();
        if (::rename(name.c_str(), target_.c_str()) != 0) throw ByteFile::errorFor(errno, target_);
    } catch (...) {
        discard();
        throw;
    }
    releaseSlot(std::exchange(slot_, -1));
    temporary_.clear();
}

void OutputFile::removeOnSignals()
{
    for (const int signal : EndingSignals) installIfUnhandled(signal);
}

} // namespace grisp
