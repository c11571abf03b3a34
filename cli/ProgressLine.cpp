/*
 * Adds up the input sizes when a batch starts, then lets a thread of its own turn the process's
 * byte counter and the count of finished files into one line of text at each tick. mutex_ guards
 * done_ and stopping_, which other threads change; the total and the starting points are written
 * before the thread starts and only read after that. The destructor stops and joins the thread
 * before clearing the line, since a late tick could otherwise draw it again.
 */
#include "ProgressLine.h"

#include "ByteFile.h"
#include "Conversions.h"
#include "ConsoleMessages.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// Divides by 1024 until the value drops below that or TiB is reached: 500 gives "500 B", 1536
// gives "1.5 KiB".
std::string bytesText(double bytes)
{
    const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) bytes /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string secondsText(double seconds)
{
    char text[32];
    // Rounds to the nearest second before the form is chosen, so 59.6 shows as 1:00; 3725 shows as
    // 1:02:05.
    const long whole = static_cast<long>(seconds + 0.5);
    if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else if (whole >= 60) std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld s", whole);
    return text;
}

} // namespace

bool ProgressLine::wanted()
{
    return !ConsoleMessages::quiet() && ::isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(const std::vector<FileJob>& jobs) : files_(jobs.size())
{
    // With no thread started, the destructor returns early and clears nothing.
    if (!wanted()) return;
    int64_t total = 0;
    for (const FileJob& job : jobs) {
        int64_t size = job.inputBytes;
        struct stat st {};
        if (size < 0 && job.input != grisp::StandardStream && ::stat(job.input.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            size = st.st_size;
        // One unknown size makes the whole sum useless, so describe() is told to go by files
        // instead.
        if (size < 0) {
            total = -1;
            break;
        }
        total += size;
    }
    total_ = total;
    readBefore_ = grisp::ByteFile::bytesRead();
    start_ = std::chrono::steady_clock::now();
    thread_ = std::thread(&ProgressLine::run, this);
}

ProgressLine::~ProgressLine()
{
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so that run() cannot miss it between testing the flag and going to
        // sleep.
        stopping_ = true;
    }
    stop_.notify_one();
    thread_.join();
    ConsoleMessages::clearProgress();
}

void ProgressLine::fileDone()
{
    const std::lock_guard lock(mutex_);
    ++done_;
}

std::string ProgressLine::describe(size_t done, size_t files, uint64_t read, int64_t total, double seconds)
{
    std::string line = "grisp: ";
    if (files > 1) line += std::to_string(done) + "/" + std::to_string(files) + " files, ";
    const double rate = seconds > 0 ? static_cast<double>(read) / seconds : 0;
    // The bytes read include headers and the guess's look ahead: the share stops short of 100%
    // until the work is done.
    double share = -1;
    if (total > 0) share = std::min(0.99, static_cast<double>(read) / static_cast<double>(total));
    else if (files > 1) share = static_cast<double>(done) / static_cast<double>(files);
    if (share >= 0) line += std::to_string(static_cast<int>(share * 100)) + "%";
    if (total > 0) line += " of " + bytesText(static_cast<double>(total));
    else line += (share >= 0 ? ", " : "") + bytesText(static_cast<double>(read)) + " read";
    line += ", " + bytesText(rate) + "/s";
    // By bytes: 250000 of 1000000 read in 2 s is 125000 a second, so 6 s are left. By files: 1 of
    // 4 done after 10 s leaves 10 / 0.25 * 0.75 = 30 s.
    if (total > 0 && rate > 0 && static_cast<double>(read) < static_cast<double>(total))
        line += ", " + secondsText((static_cast<double>(total) - static_cast<double>(read)) / rate) + " left";
    else if (total <= 0 && share > 0 && share < 1)
        line += ", " + secondsText(seconds / share * (1 - share)) + " left";
    return line;
}

void ProgressLine::run()
{
    std::unique_lock lock(mutex_);
    if (stop_.wait_for(lock, ShowAfter, [&] { return stopping_; })) return;
    do {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const uint64_t read = grisp::ByteFile::bytesRead() - readBefore_;
        const std::string line = describe(done_, files_, read, total_, seconds);
        // Written unlocked: a terminal that holds its output (Ctrl-S) must not hold the jobs.
        lock.unlock();
        ConsoleMessages::showProgress(line);
        lock.lock();
    } while (!stop_.wait_for(lock, Every, [&] { return stopping_; }));
}

} // namespace cli
