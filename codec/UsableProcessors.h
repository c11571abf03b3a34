// How many processors this process may run on: fewer than the machine has when it is confined to
// some (taskset, a container's CPU set); more threads than that would only take turns.
#pragma once

namespace grisp {

// At least 1. Asked of the system once per process: a batch converts many files in one process,
// and each conversion would otherwise ask again.
unsigned UsableProcessors();

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::UsableProcessors;
#endif
