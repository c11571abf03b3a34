#!/usr/bin/env bash
# Stops the private PulseAudio server that start-pulse.sh started in DIR (default: ./pulse).
set -uo pipefail
dir=${1:-pulse}
[[ -f "$dir/pid" ]] || exit 0
pid=$(cat "$dir/pid")
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
fi
rm -f "$dir/pid"
exit 0
