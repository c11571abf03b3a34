#!/usr/bin/env bash
# Whole-process WAV to VOX times of wide frames: the same samples (a sweep and pink noise, 8000
# per second) as 6-channel 64-bit float, 32-bit stereo, 24-bit 6-channel and 16-bit mono, from the
# file and through a pipe (standard input). One or two grisp binaries (say, before and after a
# change) run in turn within each round; fastest and median of the rounds. TMPDIR=/dev/shm keeps
# the disk out of the figures.
# Usage: bench/wav-wide-frames.sh [grisp binary] [other grisp binary] [rounds] [Mi frames]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
other=${2:-}
[[ -n $other ]] && other=$(realpath "$other")
rounds=${3:-7}
mi=${4:-4}
for binary in "$grisp" ${other:+"$other"}; do
    [[ -x $binary ]] || { echo "wav-wide-frames: no grisp at $binary" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "wav-wide-frames: sox is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((mi * 1024 * 1024))
sox -R -r 8000 -c 1 -n -b 16 "$work/s16.wav" synth ${frames}s sine 300-3000 pinknoise gain -3
sox -R "$work/s16.wav" -c 6 -e float -b 64 "$work/f64x6.wav"
sox -R "$work/s16.wav" -c 2 -b 32 "$work/s32x2.wav"
sox -R "$work/s16.wav" -c 6 -b 24 "$work/s24x6.wav"

inputs=(f64x6 s32x2 s24x6 s16)
tools=(grisp ${other:+other})
declare -A times
for ((r = 1; r <= rounds; ++r)); do
    for input in "${inputs[@]}"; do
        for way in file pipe; do
            for tool in "${tools[@]}"; do
                binary=$grisp
                [[ $tool == other ]] && binary=$other
                rm -f "$work/out.vox"
                start=$(date +%s%N)
                if [[ $way == file ]]; then
                    "$binary" wav2vox "$work/$input.wav" "$work/out.vox" >/dev/null 2>&1
                else
                    cat "$work/$input.wav" | "$binary" wav2vox -o "$work/out.vox" - >/dev/null 2>&1
                fi
                end=$(date +%s%N)
                times[$input:$way:$tool]+="$(( (end - start) / 1000000 )) "
            done
        done
    done
done

stats() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%d/%d", v[1], v[int((NR + 1) / 2)] }'; }
printf '%d Mi frames, %d rounds, fastest/median ms\n' "$mi" "$rounds"
printf '%-8s %-5s' input from
for tool in "${tools[@]}"; do printf '%12s' "$tool"; done
printf '\n'
for input in "${inputs[@]}"; do
    for way in file pipe; do
        printf '%-8s %-5s' "$input" "$way"
        for tool in "${tools[@]}"; do printf '%12s' "$(stats <<<"${times[$input:$way:$tool]}")"; done
        printf '\n'
    done
done
