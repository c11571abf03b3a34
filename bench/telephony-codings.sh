#!/usr/bin/env bash
# Whole-process times of grisp against sox for the headerless telephony codings on a large file:
# for mu-law, A-law, 16-bit linear and GSM 06.10, vox2wav -m CODING (to a 16-bit WAV) and
# wav2vox -e CODING (from a 16-bit WAV at 8000 per second), each beside sox doing the same
# (sox -R -D, so neither dithers). The input is speech-like: pink noise under a slow tremolo.
# Every tool runs in turn within each round, so a slow moment of the machine hits all of them;
# grisp's files are checked against sox's (byte for byte both ways) before any time is printed.
# Usage: bench/telephony-codings.sh [grisp binary] [rounds] [seconds of sound]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
rounds=${2:-5}
seconds=${3:-3600}
[[ -x $grisp ]] || { echo "telephony-codings: no grisp at $grisp" >&2; exit 1; }
command -v sox >/dev/null || { echo "telephony-codings: sox is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -R -n -r 8000 -b 16 -c 1 "$work/in.wav" synth "$seconds" pinknoise tremolo 3 80 gain -12

codings=(ulaw alaw sln gsm)
declare -A soxType=([ulaw]=ul [alaw]=al [sln]=sln [gsm]=gsm)
for c in "${codings[@]}"; do
    sox -R -D "$work/in.wav" -t "${soxType[$c]}" "$work/in.$c"
done

declare -A jobs outputs
order=()
for c in "${codings[@]}"; do
    t=${soxType[$c]}
    jobs[vox2wav-$c:grisp]="\"$grisp\" vox2wav -m $c \"$work/in.$c\" -o \"$work/out-grisp-$c.wav\""
    jobs[vox2wav-$c:sox]="sox -R -D -t $t -r 8000 -c 1 \"$work/in.$c\" -b 16 \"$work/out-sox-$c.wav\""
    jobs[wav2vox-$c:grisp]="\"$grisp\" wav2vox -e $c \"$work/in.wav\" -o \"$work/out-grisp.$c\""
    jobs[wav2vox-$c:sox]="sox -R -D \"$work/in.wav\" -t $t \"$work/out-sox.$c\""
    outputs[vox2wav-$c:grisp]=out-grisp-$c.wav outputs[vox2wav-$c:sox]=out-sox-$c.wav
    outputs[wav2vox-$c:grisp]=out-grisp.$c outputs[wav2vox-$c:sox]=out-sox.$c
    order+=("vox2wav-$c:grisp" "vox2wav-$c:sox" "wav2vox-$c:grisp" "wav2vox-$c:sox")
done

declare -A times
for ((r = 1; r <= rounds; ++r)); do
    for job in "${order[@]}"; do
        rm -f "$work/${outputs[$job]}"
        sync
        start=$(date +%s%N)
        eval "${jobs[$job]}" >/dev/null
        end=$(date +%s%N)
        times[$job]+="$(( (end - start) / 1000000 )) "
    done
done

# A conversion that failed quickly would look fast: grisp's outputs are sox's.
for c in "${codings[@]}"; do
    cmp -s "$work/out-grisp.$c" "$work/out-sox.$c" || { echo "telephony-codings: wav2vox -e $c differs from sox" >&2; exit 1; }
    cmp -s <(tail -c +45 "$work/out-grisp-$c.wav") <(sox "$work/out-sox-$c.wav" -t raw -) ||
        { echo "telephony-codings: vox2wav -m $c differs from sox" >&2; exit 1; }
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { tr ' ' '\n' | grep . | sort -n | head -1; }

printf 'input: %d s of 16-bit sound at 8000 per second (a %.1f MB WAV), %d rounds, medians and fastest in ms\n' \
    "$seconds" "$(awk -v s="$seconds" 'BEGIN { print s * 16000 / 1e6 }')" "$rounds"
printf '%-20s %8s %8s %8s %8s %12s\n' job grisp fastest sox fastest "sox / grisp"
for c in "${codings[@]}"; do
    for way in vox2wav wav2vox; do
        g=$(median <<<"${times[$way-$c:grisp]}") gb=$(fastest <<<"${times[$way-$c:grisp]}")
        s=$(median <<<"${times[$way-$c:sox]}") sb=$(fastest <<<"${times[$way-$c:sox]}")
        awk -v j="$way -$([[ $way == vox2wav ]] && echo m || echo e) $c" -v g="$g" -v gb="$gb" -v s="$s" -v sb="$sb" \
            'BEGIN { printf "%-20s %8d %8d %8d %8d %11.1fx\n", j, g, gb, s, sb, s / (g > 0 ? g : 1) }'
    done
done
