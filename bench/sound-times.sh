#!/usr/bin/env bash
# Start of sound after a selection and time from a server restart to sound again, in one process
# as the window has it (bench/SoundBench.cpp), on a private PulseAudio server:
#   bench/sound-times.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '"$here/../tests/support/stop-pulse.sh" "$work/pulse" >/dev/null; rm -rf "$work"' EXIT
"$here/../tests/support/start-pulse.sh" "$work/pulse" >/dev/null
export PULSE_SERVER="unix:$work/pulse/runtime/native"
"$build/bench/sound_bench" "$here/../tests/support/start-pulse.sh" "$work/pulse" "$runs"
