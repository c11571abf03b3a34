// How many processors this process may run on: fewer than the machine has when it is confined to
// some (taskset, a container's CPU set); more threads than that would only take turns.
#pragma once

// At least 1. Asked of the system once per process: a batch converts many files in one process,
// and each conversion would otherwise ask again.
unsigned UsableProcessors();
