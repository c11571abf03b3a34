#!/usr/bin/env bash
# The system calls a conversion makes for its file, beyond the process's start-up: each command is
# traced (strace -f) and the calls of `grisp --version` are taken off, so what is left is the
# command's own work: names looked up, the input opened and read, the new output written beside
# the target and renamed over it.
# Usage: bench/file-syscalls.sh [grisp binary]   (needs strace)
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
command -v strace >/dev/null || { echo "file-syscalls: strace is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -r 8000 -c 1 -n -t vox small.vox synth 0.25 pinknoise gain -12
sox -r 8000 -c 1 -n -b 16 -e signed-integer small.wav synth 0.25 pinknoise gain -12
mkdir -p deep/folder/of/prompts
calls() { strace -f -qq -o trace.txt "$@" >/dev/null 2>&1 || true; grep -vc 'exited with\|+++' trace.txt; }
base=$(calls "$grisp" --version)
printf 'start-up (grisp --version): %d calls\n' "$base"
row() { # label, command...
    local label=$1
    shift
    printf '%-46s %3d calls\n' "$label" $(($(calls "$@") - base))
}
row "vox2wav -m adpcm, new output" "$grisp" vox2wav -m adpcm -r 8000 small.vox new.wav
row "vox2wav -m adpcm, replacing the output" "$grisp" vox2wav -m adpcm -r 8000 small.vox new.wav
row "vox2wav (guessed), replacing the output" "$grisp" vox2wav small.vox new.wav
row "vox2wav, output four folders down" "$grisp" vox2wav -m adpcm small.vox "$work/deep/folder/of/prompts/p.wav"
row "vox2wav, replacing four folders down" "$grisp" vox2wav -m adpcm small.vox "$work/deep/folder/of/prompts/p.wav"
row "wav2vox 16-bit, new output" "$grisp" wav2vox small.wav new.vox
row "wav2vox 16-bit, replacing the output" "$grisp" wav2vox small.wav new.vox
