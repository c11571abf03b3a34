#!/usr/bin/env bash
# Whole-process WAV to VOX times by source format: the same samples (pink noise, 8000 per
# second) as 8-bit, 16-bit and 16-bit stereo WAV, and as 16-bit at 44100 per second (resampled
# to 8000), against sox on the same files. One or two grisp binaries (say, before and after a
# change) run in turn within each round, so a slow moment of the machine hits all of them.
# Usage: bench/wav-formats.sh [grisp binary] [other grisp binary] [rounds] [MiB of samples]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
other=${2:-}
[[ -n $other ]] && other=$(realpath "$other")
rounds=${3:-5}
mib=${4:-32}
for binary in "$grisp" ${other:+"$other"}; do
    [[ -x $binary ]] || { echo "wav-formats: no grisp at $binary" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "wav-formats: sox is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
samples=$((mib * 1024 * 1024))
sox -r 8000 -c 1 -n -b 8 -e unsigned-integer "$work/u8.wav" synth ${samples}s pinknoise gain -12
sox "$work/u8.wav" -b 16 "$work/s16.wav"
sox "$work/u8.wav" -b 16 -c 2 "$work/s16-stereo.wav"
sox -r 44100 -c 1 -n -b 16 "$work/s16-44100.wav" synth $((samples / 4))s pinknoise gain -12

inputs=(u8 s16 s16-stereo s16-44100)
tools=(grisp ${other:+other} sox)
declare -A times
for ((r = 1; r <= rounds; ++r)); do
    for input in "${inputs[@]}"; do
        for tool in "${tools[@]}"; do
            rm -f "$work/out.vox"
            sync
            case $tool in
                grisp) command=("$grisp" wav2vox "$work/$input.wav" "$work/out.vox") ;;
                other) command=("$other" wav2vox "$work/$input.wav" "$work/out.vox") ;;
                sox) command=(sox "$work/$input.wav" -r 8000 -c 1 -t vox "$work/out.vox") ;;
            esac
            start=$(date +%s%N)
            "${command[@]}" >/dev/null 2>&1
            end=$(date +%s%N)
            times[$input:$tool]+="$(( (end - start) / 1000000 )) "
        done
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf 'samples: %d Mi (44100: a quarter of that), %d rounds, median ms\n' "$mib" "$rounds"
printf '%-12s' input
for tool in "${tools[@]}"; do printf '%10s' "$tool"; done
printf '%14s\n' "grisp/8-bit"
for input in "${inputs[@]}"; do
    printf '%-12s' "$input"
    for tool in "${tools[@]}"; do printf '%10d' "$(median <<<"${times[$input:$tool]}")"; done
    awk -v t="$(median <<<"${times[$input:grisp]}")" -v b="$(median <<<"${times[u8:grisp]}")" \
        'BEGIN { printf "%13.2fx\n", t / b }'
done
