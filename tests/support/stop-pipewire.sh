#!/usr/bin/env bash
# Stops the private PipeWire server that start-pipewire.sh started in DIR (default: ./pipewire):
# every process it noted in DIR/pids, the PulseAudio service first, the bus last.
set -uo pipefail
dir=${1:-pipewire}
[[ -f "$dir/pids" ]] || exit 0
dir=$(cd "$dir" && pwd)
# Only processes that still run in this folder's environment: a pid from an earlier boot may
# belong to another program by now.
pids=
for pid in $(tac "$dir/pids"); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$dir/runtime"; then
    pids="$pids $pid"
  fi
done
for pid in $pids; do
  kill "$pid" 2>/dev/null
done
for pid in $pids; do
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
done
rm -f "$dir/pids" "$dir/pid" "$dir"/*.pid
exit 0
