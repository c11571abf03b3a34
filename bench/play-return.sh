#!/usr/bin/env bash
# How long `grisp play` of a 0.5 s file takes from start to return, on a private sound server:
# the sound itself is 500 ms, so the rest is start-up plus the wait after the last sample.
#   bench/play-return.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '"$here/../tests/support/stop-pulse.sh" "$work/pulse" >/dev/null; rm -rf "$work"' EXIT
"$here/../tests/support/start-pulse.sh" "$work/pulse" >/dev/null
export PULSE_SERVER="unix:$work/pulse/runtime/native"
# 0.5 s of a 440 Hz tone as 8-bit PCM at 8000 per second.
/usr/bin/python3 -c "
import math, sys
sys.stdout.buffer.write(bytes(int(128 + 90 * math.sin(2 * math.pi * 440 * i / 8000)) for i in range(4000)))
" >"$work/half.vox"
"$build/cli/grisp" play -m pcm "$work/half.vox"  # the first run warms the server up
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$build/cli/grisp" play -m pcm "$work/half.vox"
  echo $(( ($(date +%s%N) - start) / 1000000 ))
done | sort -n | awk '{ t[NR] = $1 } END { printf "grisp play of 0.5 s: min %d ms, median %d ms, max %d ms (%d runs)\n", t[1], t[int((NR + 1) / 2)], t[NR], NR }'
