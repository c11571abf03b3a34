/*
 * Sets the number of parallel conversions from the mean input size, bounded by the processors and
 * the number of files.
 */
#include "JobCount.h"

#include <algorithm>

namespace cli {

int JobCount::forWork(const std::vector<FileJob>& jobs, int processors)
{
    const int64_t most = std::min<int64_t>(std::max(processors, 1), std::max<int64_t>(1, jobs.size()));
    int64_t bytes = 0;
    for (const FileJob& job : jobs) {
        if (job.inputBytes < 0) return static_cast<int>(most);
        bytes += job.inputBytes;
    }
    const int64_t mean = jobs.empty() ? 0 : bytes / static_cast<int64_t>(jobs.size());
    // A mean of 6000 bytes gives 6000 / 2560 = 2 jobs.
    return static_cast<int>(std::clamp<int64_t>(mean / BytesPerJob, 1, most));
}

} // namespace cli
