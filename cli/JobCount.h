// How many files a batch converts at once when -j does not say: as many as gain. Every file costs
// a share that more jobs do not shorten (its output is made, renamed and closed in a folder the
// jobs share, under the folder's lock), and its bytes a share that they do; beyond a few jobs the
// rest only wait on each other. So the jobs grow with the bytes per file, up to the processors
// (whose share of the coders' own threads a large file's job takes). Measured on batches from
// 2 KB to 32 MB per file with bench/jobs.sh (docs/performance.md).
#pragma once

#include "ConversionPlan.h"

#include <vector>

namespace cli {

class JobCount {
public:
    // One job for each BytesPerJob of the files' mean size, at least 1, at most the processors
    // and the files. Inputs of unknown size (standard input) count as large.
    static int forWork(const std::vector<FileJob>& jobs, int processors);

    static constexpr int64_t BytesPerJob = 2560;
};

} // namespace cli
