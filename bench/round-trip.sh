#!/usr/bin/env bash
# WAV to VOX of a WAV that is itself a 16-bit decoding of a VOX, coded back the way it was decoded
# and the other way, against a WAV of the same length that no ADPCM decoder made (the yardstick).
# An encoder that holds the decoder's state reproduces such a WAV exactly, which is what the
# parallel encoder's guessed segment starts must cope with. Also the mismatched decoding of a VOX
# coded the other way (its level drifts and clips). Interleaved rounds; the minimum is the figure.
# Usage: bench/round-trip.sh [grisp binary] [rounds] [samples]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
rounds=${2:-5}
samples=${3:-$((1 << 26))}
[[ -x $grisp ]] || { echo "round-trip: no grisp at $grisp" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -R -r 8000 -c 1 -n -b 16 -e signed-integer noise.wav synth "${samples}s" pinknoise gain -12
for v in dialogic rounded; do
    "$grisp" wav2vox --variant "$v" noise.wav "coded-$v.vox"
    "$grisp" vox2wav -m adpcm -b 16 --variant "$v" "coded-$v.vox" "same-$v.wav"
done
"$grisp" vox2wav -m adpcm -b 16 --variant dialogic coded-rounded.vox mismatched-dialogic.wav

ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
declare -A times
jobs=(noise:dialogic noise:rounded same-dialogic:dialogic same-rounded:rounded same-dialogic:rounded
      same-rounded:dialogic mismatched-dialogic:dialogic)
for ((r = 1; r <= rounds; ++r)); do
    for job in "${jobs[@]}"; do
        wav=${job%%:*} variant=${job##*:}
        times[$job]+="$(ms "$grisp" wav2vox --variant "$variant" "$wav.wav" out.vox) "
    done
done
# The exact decodings coded back must give the VOX they came from.
for v in dialogic rounded; do
    "$grisp" wav2vox --variant "$v" "same-$v.wav" back.vox
    cmp -s back.vox "coded-$v.vox" || { echo "round-trip: $v round trip changed the codes" >&2; exit 1; }
done
fastest() { tr ' ' '\n' | grep . | sort -n | head -1; }
base=$(fastest <<<"${times[noise:dialogic]}")
printf '%d samples, %d rounds, ms (fastest), against sox noise coded the Dialogic way\n' "$samples" "$rounds"
for job in "${jobs[@]}"; do
    t=$(fastest <<<"${times[$job]}")
    awk -v j="$job" -v t="$t" -v b="$base" 'BEGIN { printf "%-34s %6d  %5.2fx\n", j, t, t / b }'
done
