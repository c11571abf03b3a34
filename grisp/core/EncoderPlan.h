// The parallel encoder's plan for a WAV to VOX conversion: this machine's, with the threads and
// the reconstruction the options ask for.
#pragma once

#include "ConversionOptions.h"
#include "ParallelEncoder.h"

namespace grisp {

inline ParallelPlan encoderPlan(const WavToVoxOptions& options)
{
    ParallelPlan plan = ParallelPlan::forThisMachine();
    if (options.encoderThreads > 0) plan.threads = options.encoderThreads;
    plan.variant = options.variant;
    return plan;
}

} // namespace grisp
