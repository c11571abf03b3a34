#!/usr/bin/env bash
# The command line's speed goals, each measured side by side with its yardstick in interleaved
# rounds (the machine is shared: the minimum of the rounds is the figure, the median is shown too):
#   large    one 256 MiB VOX (ADPCM) to 8-bit WAV, against the copy limit (bench/copy_limit reading
#            the input and writing as many bytes as the WAV holds), sox and sndfile-convert (one
#            round each: they take seconds), and grisp held to two processors (taskset)
#   small    one 2 KB VOX to WAV per process, 200 processes in a row, against sox and
#            sndfile-convert
#   width    WAV to VOX of 16-bit samples against 8-bit samples of the same length (2^26 samples)
#   resample a 44.1 kHz 16-bit mono WAV (10 minutes) to VOX, against sox
# Every grisp output is checked for its size, and the large file's against the two-processor run.
# Usage: bench/speed-goals.sh [grisp binary] [rounds] [copy_limit binary]
# The files go to a new folder under $TMPDIR (default /tmp); TMPDIR=/dev/shm keeps the disk's
# write-back (other programs' too) out of the figures.
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
rounds=${2:-5}
copy=$(realpath "${3:-$(dirname "$grisp")/../bench/copy_limit}")
[[ -x $grisp ]] || { echo "speed-goals: no grisp at $grisp" >&2; exit 1; }
[[ -x $copy ]] || { echo "speed-goals: no copy_limit at $copy" >&2; exit 1; }
for tool in sox sndfile-convert; do
    command -v "$tool" >/dev/null || { echo "speed-goals: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The first two processors this script may run on.
cpus=$(taskset -pc $$ | sed 's/.*: *//' | tr ',' '\n' | awk -F- '{ if (NF == 2) for (c = $1; c <= $2; ++c) print c; else print $1 }' | head -2 | paste -sd,)

sox -r 8000 -c 1 -n -t vox large.vox synth $((2 * 256 * 1024 * 1024))s pinknoise gain -12
head -c 2048 large.vox >small.vox
sox -r 8000 -c 1 -n -b 8 -e unsigned-integer w8.wav synth $((1 << 26))s pinknoise gain -12
sox -r 8000 -c 1 -n -b 16 -e signed-integer w16.wav synth $((1 << 26))s pinknoise gain -12
sox -r 44100 -c 1 -n -b 16 -e signed-integer w44.wav synth 600 pinknoise gain -12

ms() { # command...: runs it, prints the milliseconds it took
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
small_loop() { # command...: 200 processes converting small.vox
    for ((i = 0; i < 200; ++i)); do "$@"; done
}

declare -A times
add() { times[$1]+="$2 "; }
run_round() { # first round: also the slow peers on the large file
    rm -f *.out.*
    add large:grisp "$(ms "$grisp" vox2wav -m adpcm -r 8000 large.vox large.out.wav)"
    rm -f large.out.copy
    add large:copy-limit "$(ms "$copy" large.vox large.out.copy 2)"
    add large:grisp-2-cpus "$(ms taskset -c "$cpus" "$grisp" vox2wav -m adpcm -r 8000 large.vox large.out2.wav)"
    if [[ $1 == 1 ]]; then
        add large:sox "$(ms sox -t vox -r 8000 large.vox -b 8 -e unsigned-integer large.out.sox.wav)"
        add large:sndfile-convert "$(ms sndfile-convert -pcmu8 large.vox large.out.sndfile.wav)"
    fi
    rm -f large.out.*
    add small:grisp "$(ms small_loop "$grisp" vox2wav -m adpcm -r 8000 small.vox small.out.wav)"
    add small:sox "$(ms small_loop sox -t vox -r 8000 small.vox -b 8 -e unsigned-integer small.out.sox.wav)"
    add small:sndfile-convert "$(ms small_loop sndfile-convert -pcmu8 small.vox small.out.sndfile.wav)"
    add width:8-bit "$(ms "$grisp" wav2vox w8.wav w8.out.vox)"
    add width:16-bit "$(ms "$grisp" wav2vox w16.wav w16.out.vox)"
    add resample:grisp "$(ms "$grisp" wav2vox w44.wav w44.out.vox)"
    add resample:sox "$(ms sox w44.wav -r 8000 -t vox w44.out.sox.vox)"
}

for ((r = 1; r <= rounds; ++r)); do run_round "$r"; done

# A conversion that failed quickly would look fast: check what grisp wrote (the last round's).
"$grisp" vox2wav -m adpcm -r 8000 large.vox large.out.wav
taskset -c "$cpus" "$grisp" vox2wav -m adpcm -r 8000 large.vox large.out2.wav
[[ $(stat -c %s large.out.wav) -eq $((44 + 2 * 256 * 1024 * 1024)) ]] ||
    { echo "speed-goals: grisp vox2wav wrote an unexpected size" >&2; exit 1; }
cmp -s large.out.wav large.out2.wav || { echo "speed-goals: two processors wrote other samples" >&2; exit 1; }
[[ $(stat -c %s small.out.wav) -eq $((44 + 4096)) ]] || { echo "speed-goals: small output wrong" >&2; exit 1; }
[[ $(stat -c %s w8.out.vox) -eq $((1 << 25)) && $(stat -c %s w16.out.vox) -eq $((1 << 25)) ]] ||
    { echo "speed-goals: wav2vox wrote an unexpected size" >&2; exit 1; }
[[ -s w44.out.vox ]] || { echo "speed-goals: resampled output missing" >&2; exit 1; }

fastest() { tr ' ' '\n' | grep . | sort -n | head -1; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
row() { # job yardstick goal-text goal
    local a b
    a=$(fastest <<<"${times[$1]}")
    b=$(fastest <<<"${times[$2]}")
    awk -v j="$1" -v y="$2" -v a="$a" -v b="$b" -v am="$(median <<<"${times[$1]}")" \
        -v bm="$(median <<<"${times[$2]}")" -v g="$3" 'BEGIN {
        printf "%-22s %8d %8d   %-22s %8d %8d   %6.2fx  (goal %s)\n", j, a, am, y, b, bm, a / b, g }'
}
printf '%d rounds, ms (small: 200 processes)\n' "$rounds"
printf '%-22s %8s %8s   %-22s %8s %8s   %7s\n' job fastest median against fastest median ratio
row large:grisp large:copy-limit "at most 1.5x"
row large:grisp-2-cpus large:copy-limit "-"
row large:grisp large:sox "-"
row large:grisp large:sndfile-convert "-"
row small:grisp small:sox "at most 0.8x"
row small:grisp small:sndfile-convert "-"
row width:16-bit width:8-bit "at most 1.5x"
row resample:grisp resample:sox "at most 0.7x"
