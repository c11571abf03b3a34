#!/usr/bin/env bash
# A collection of one-second prompts converted by grisp and by sox, in the same run:
#   1. one process per file over 200 VOX files:  grisp vox2wav F.vox  vs  sox -t vox -r 8000 F.vox F.wav
#   2. one grisp command over 2000 VOX files:     grisp vox2wav -o DIR *.vox  vs  a sox loop over them
#   3. the same for 2000 WAV files (8000 Hz, 8-bit, mono): grisp wav2vox -o DIR *.wav  vs  a sox loop
# Rounds alternate which tool goes first; the figures are the median round, in ms per file.
# Goals: (1) grisp at most sox's time per file; (2) and (3) grisp at most a tenth of the sox loop.
# Usage: bench/collection.sh [grisp binary] [rounds]
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
rounds=${2:-3}
[[ -x $grisp ]] || { echo "collection: no grisp at $grisp" >&2; exit 1; }
command -v sox >/dev/null || { echo "collection: sox is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vox" "$work/wav" "$work/out"

# One second of a tone per prompt: an 8000 Hz 8-bit mono WAV made by sox, and its ADPCM VOX
# (4000 bytes) made by grisp; each copied to 2000 names with spaces.
sox -n -r 8000 -b 8 -e unsigned-integer -c 1 "$work/one.wav" synth 1 sine 300-900 vol 0.6
"$grisp" wav2vox "$work/one.wav" "$work/one.vox"
[[ $(stat -c %s "$work/one.vox") -eq 4000 ]] || { echo "collection: bad VOX size" >&2; exit 1; }
for ((i = 0; i < 2000; ++i)); do
    cp "$work/one.vox" "$(printf '%s/vox/prompt %04d.vox' "$work" "$i")"
    cp "$work/one.wav" "$(printf '%s/wav/prompt %04d.wav' "$work" "$i")"
done
mapfile -t voxes < <(ls -d "$work"/vox/*.vox)
mapfile -t wavs < <(ls -d "$work"/wav/*.wav)
few=("${voxes[@]:0:200}")

now() { date +%s%N; }
clear_out() { rm -rf "$work/out"; mkdir "$work/out"; sync; }

grisp_each() { for f in "${few[@]}"; do "$grisp" vox2wav "$f" "$work/out/${f##*/}.wav"; done; }
sox_each() { for f in "${few[@]}"; do sox -V1 -t vox -r 8000 "$f" "$work/out/${f##*/}.wav"; done; }
grisp_vox_batch() { "$grisp" vox2wav -o "$work/out" "${voxes[@]}"; }
sox_vox_loop() { for f in "${voxes[@]}"; do sox -V1 -t vox -r 8000 "$f" "$work/out/${f##*/}.wav"; done; }
grisp_wav_batch() { "$grisp" wav2vox -o "$work/out" "${wavs[@]}"; }
sox_wav_loop() { for f in "${wavs[@]}"; do sox -V1 "$f" -t vox "$work/out/${f##*/}.vox"; done; }

# Runs a function once; prints its time in microseconds per file, after checking its outputs.
timed() {
    local run=$1 files=$2 expect=$3
    clear_out
    local start end
    start=$(now)
    "$run"
    end=$(now)
    local made
    made=$(find "$work/out" -type f | wc -l)
    [[ $made -eq $expect ]] || { echo "collection: $run made $made files, not $expect" >&2; exit 1; }
    echo $(( (end - start) / 1000 / files ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }

declare -A times
pairs=("grisp_each sox_each 200" "grisp_vox_batch sox_vox_loop 2000" "grisp_wav_batch sox_wav_loop 2000")
for ((r = 1; r <= rounds; ++r)); do
    for pair in "${pairs[@]}"; do
        read -r a b n <<<"$pair"
        if ((r % 2)); then order=("$a" "$b"); else order=("$b" "$a"); fi
        for run in "${order[@]}"; do times[$run]+="$(timed "$run" "$n" "$n") "; done
    done
done

echo "ms per file (median of $rounds rounds; processors: $(nproc))"
for pair in "${pairs[@]}"; do
    read -r a b n <<<"$pair"
    ga=$(median ${times[$a]}) sb=$(median ${times[$b]})
    printf '%-16s %8s   %-13s %8s   ratio %s\n' "$a" "$(ms "$ga")" "$b" "$(ms "$sb")" \
        "$(awk -v g="$ga" -v s="$sb" 'BEGIN { printf "%.3f", g / s }')"
done
