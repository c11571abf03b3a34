#!/usr/bin/env bash
# The waveform's cost to the window (bench/WindowBench.cpp) on a private sound server, offscreen:
# selection to sound with the view on and off, and the longest event-loop stall while an
# hour-long file is selected and drawn.
#   bench/window.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '"$here/../tests/support/stop-pulse.sh" "$work/pulse" >/dev/null; rm -rf "$work"' EXIT
"$here/../tests/support/start-pulse.sh" "$work/pulse" >/dev/null
export PULSE_SERVER="unix:$work/pulse/runtime/native"
QT_QPA_PLATFORM=offscreen "$build/bench/window_bench" "$rounds"
