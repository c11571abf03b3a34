// Runs the file jobs of a conversion command, up to a given number at once. Each job is
// converted or fails on its own; its messages are printed in input order (a job's once every job
// before it has printed), so the output reads the same whatever the number of jobs. The threads
// of the parallel encoder and decoder are shared out, so that all jobs together use no more than
// the processors.
#pragma once

#include "ConversionPlan.h"
#include "Result.h"

#include <functional>
#include <vector>

namespace cli {

class JobRunner {
public:
    // A job's work: the conversion of one file, with the number of coder threads it may use.
    using Work = std::function<grisp::Result(const FileJob& job, int coderThreads)>;

    // Runs every job with at most parallel at once (0: as many as the work gains from, see
    // JobCount); returns 1 if any failed, else 0.
    static int run(const std::vector<FileJob>& jobs, int parallel, const Work& work);

    // The processors this process may run on (its affinity), at least 1.
    static int processors();
};

} // namespace cli
