#!/usr/bin/env bash
# Start of sound after a selection and time from a server restart to sound again, in one process
# as the window has it (bench/SoundBench.cpp), on a private PulseAudio server, or on a private
# PipeWire with SERVER=pipewire:
#   [SERVER=pipewire] bench/sound-times.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
if [[ "${SERVER:-pulseaudio}" == pipewire ]]; then
  start="$here/../tests/support/start-pipewire.sh"
  trap '"$here/../tests/support/stop-pipewire.sh" "$work/pulse" >/dev/null 2>&1; rm -rf "$work"' EXIT
  "$start" "$work/pulse" >/dev/null
  export PULSE_SERVER="unix:$work/pulse/runtime/pulse/native"
  "$build/bench/sound_bench" "$start" "$work/pulse" "$runs"
  exit 0
fi
start="$here/../tests/support/start-pulse.sh"
trap '"$here/../tests/support/stop-pulse.sh" "$work/pulse" >/dev/null; rm -rf "$work"' EXIT
"$start" "$work/pulse" >/dev/null
export PULSE_SERVER="unix:$work/pulse/runtime/native"
# The test server's sink is a plain null sink: idle, it runs at 2 s and renders that far ahead
# into silence, which a new stream has to have rewound to be heard at once.
sleep 3
"$build/bench/sound_bench" "$start" "$work/pulse" "$runs"
