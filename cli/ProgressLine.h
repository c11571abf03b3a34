// The progress of a conversion or a batch on standard error, for a user at a terminal: once the
// work has run about a second, a line rewritten in place a few times a second with the share
// done (of the input bytes, or of the files when a size is unknown: a pipe), the rate and the
// time left; cleared when the work ends. Nothing where standard error is not a terminal or -q
// was given. The bytes are those the process has read (ByteFile::bytesRead()).
#pragma once

#include "ConversionPlan.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

class ProgressLine {
public:
    explicit ProgressLine(const std::vector<FileJob>& jobs);
    ~ProgressLine(); // clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A file is done (converted or failed); safe from any thread.
    void fileDone();

    // Whether a progress line is shown at all: standard error is a terminal and not -q.
    static bool wanted();
    // The line for what is known: files done of files, bytes read of total (negative: unknown),
    // over seconds.
    static std::string describe(size_t done, size_t files, uint64_t read, int64_t total, double seconds);

private:
    void run();

    static constexpr std::chrono::milliseconds ShowAfter{1000}, Every{250};
    size_t files_ = 0;
    int64_t total_ = -1; // input bytes, -1 when an input's size is unknown
    uint64_t readBefore_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    size_t done_ = 0;
    std::thread thread_;
};

} // namespace cli
