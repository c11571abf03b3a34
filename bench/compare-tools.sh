#!/usr/bin/env bash
# Whole-process conversion times of grisp against sox and sndfile-convert on a 64 MiB input:
#   VOX (ADPCM) -> 8-bit WAV:  grisp vox2wav, sox, sndfile-convert
#   8-bit WAV -> VOX (ADPCM):  grisp wav2vox, sox, and grisp wav2vox held to one processor
#                              (taskset), as it runs on a single-core machine
# The tools run in turn within each round, so a slow moment of the machine hits all of them.
# The peers' VOX coders are not bit-identical to ours; this is about speed only.
# Usage: bench/compare-tools.sh [grisp binary] [rounds]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
rounds=${2:-5}
[[ -x $grisp ]] || { echo "compare-tools: no grisp at $grisp" >&2; exit 1; }
for tool in sox sndfile-convert; do
    command -v "$tool" >/dev/null || { echo "compare-tools: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/inputs.sh"

mib=64
make_inputs "$work" "$mib"
[[ $(stat -c %s "$work/in.vox") -eq $((mib * 1024 * 1024)) ]] || { echo "compare-tools: bad input size" >&2; exit 1; }

# The first processor this script may run on.
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')

declare -A jobs=(
    [vox2wav:grisp]="\"$grisp\" vox2wav -m adpcm -r 8000 \"$work/in.vox\" \"$work/out-grisp.wav\""
    [vox2wav:sox]="sox -t vox -r 8000 \"$work/in.vox\" -b 8 -e unsigned-integer \"$work/out-sox.wav\""
    [vox2wav:sndfile-convert]="sndfile-convert -pcmu8 \"$work/in.vox\" \"$work/out-sndfile.wav\""
    [wav2vox:grisp]="\"$grisp\" wav2vox \"$work/in.wav\" \"$work/out-grisp.vox\""
    [wav2vox:sox]="sox \"$work/in.wav\" -t vox \"$work/out-sox.vox\""
    [wav2vox:grisp-one-cpu]="taskset -c $cpu \"$grisp\" wav2vox \"$work/in.wav\" \"$work/out-grisp1.vox\""
)
order=(vox2wav:grisp vox2wav:sox vox2wav:sndfile-convert wav2vox:grisp wav2vox:sox wav2vox:grisp-one-cpu)
declare -A outputs=(
    [vox2wav:grisp]=out-grisp.wav [vox2wav:sox]=out-sox.wav [vox2wav:sndfile-convert]=out-sndfile.wav
    [wav2vox:grisp]=out-grisp.vox [wav2vox:sox]=out-sox.vox [wav2vox:grisp-one-cpu]=out-grisp1.vox
)

declare -A times
for ((r = 1; r <= rounds; ++r)); do
    for job in "${order[@]}"; do
        # Every tool writes a new file with nothing of the last round's output waiting to be
        # written back: emptying a file whose pages are still under write-back waits for them,
        # which measured 50-150 ms here and hit whichever tool came next.
        rm -f "$work/${outputs[$job]}"
        sync
        start=$(date +%s%N)
        eval "${jobs[$job]}" >/dev/null
        end=$(date +%s%N)
        times[$job]+="$(( (end - start) / 1000000 )) "
    done
done

# A conversion that failed quickly would look fast: check what grisp wrote.
[[ $(stat -c %s "$work/out-grisp.wav") -eq $((44 + 2 * mib * 1024 * 1024)) ]] ||
    { echo "compare-tools: grisp vox2wav wrote an unexpected size" >&2; exit 1; }
[[ $(stat -c %s "$work/out-grisp.vox") -eq $((mib * 1024 * 1024 / 2)) ]] ||
    { echo "compare-tools: grisp wav2vox wrote an unexpected size" >&2; exit 1; }
cmp -s "$work/out-grisp.vox" "$work/out-grisp1.vox" ||
    { echo "compare-tools: grisp wav2vox wrote different bytes on one processor" >&2; exit 1; }

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { tr ' ' '\n' | grep . | sort -n | head -1; }

printf 'input: %d MiB, %d rounds, times in ms\n' "$mib" "$rounds"
printf '%-26s %8s %8s %12s %16s\n' job median fastest "MB/s input" "vs grisp (median)"
for job in "${order[@]}"; do
    med=$(median <<<"${times[$job]}")
    best=$(fastest <<<"${times[$job]}")
    base=$(median <<<"${times[${job%%:*}:grisp]}")
    awk -v j="$job" -v m="$med" -v b="$best" -v g="$base" -v size=$((mib * 1024 * 1024)) 'BEGIN {
        printf "%-26s %8d %8d %12.1f %15.2fx\n", j, m, b, size / (m / 1000) / 1e6, m / g }'
done
# The table compares every row with the unrestricted grisp; the one-processor goal is against sox.
awk -v s="$(median <<<"${times[wav2vox:sox]}")" -v g="$(median <<<"${times[wav2vox:grisp-one-cpu]}")" 'BEGIN {
    printf "wav2vox on one processor: sox / grisp = %.2fx\n", s / g }'
