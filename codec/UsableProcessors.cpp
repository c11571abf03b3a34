/*
 * Counts the processors in the calling thread's Linux affinity mask, else takes the standard
 * library's figure.
 */
#include "UsableProcessors.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace grisp {

namespace {

unsigned countProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // Also reached when the mask can't be read; 0 here means unknown, hence the 1 below.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

} // namespace

unsigned UsableProcessors()
{
    // Concurrent first calls still count once; later affinity changes go unseen.
    static const unsigned count = countProcessors();
    return count;
}

} // namespace grisp
