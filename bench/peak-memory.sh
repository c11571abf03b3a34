#!/usr/bin/env bash
# Peak resident memory of grisp vox2wav and wav2vox on 1 MiB and 64 MiB inputs, as reported by
# GNU time, and of wav2vox resampling a 16-bit stereo WAV at 44100 per second of the same sizes.
# A converter that streams in blocks should show the same figure for both sizes.
# Usage: bench/peak-memory.sh [grisp binary]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
[[ -x $grisp ]] || { echo "peak-memory: no grisp at $grisp" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "peak-memory: /usr/bin/time (GNU time) is not installed" >&2; exit 1; }
command -v sox >/dev/null || { echo "peak-memory: sox is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/inputs.sh"

peak() { # prints the maximum resident set size in KiB of the command given
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

printf '%-14s %10s %14s\n' command input "peak RSS KiB"
for mib in 1 64; do
    make_inputs "$work" "$mib"
    printf '%-14s %8d MiB %14s\n' vox2wav "$mib" "$(peak "$grisp" vox2wav -m adpcm -r 8000 "$work/in.vox" "$work/out.wav")"
    printf '%-14s %8d MiB %14s\n' wav2vox "$mib" "$(peak "$grisp" wav2vox "$work/in.wav" "$work/out.vox")"
    sox -r 44100 -c 2 -n -b 16 "$work/in44.wav" synth $((mib * 1024 * 1024 / 4))s pinknoise gain -12
    printf '%-14s %8d MiB %14s\n' "wav2vox 44.1k" "$mib" "$(peak "$grisp" wav2vox "$work/in44.wav" "$work/out.vox")"
done
