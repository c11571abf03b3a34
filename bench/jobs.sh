#!/usr/bin/env bash
# Batches of VOX files of one size each (2 KB to 32 MB, made by sox) converted to WAV into a
# folder with the default number of jobs and with -j 1, 2, 4, 8 and one per processor, in
# interleaved rounds: the fastest round's wall time and the CPU time (user + system) of that
# round, in ms. Every output folder is checked against the -j 1 one.
# Usage: bench/jobs.sh [grisp binary] [rounds] [command: vox2wav or wav2vox]
# The files go to a new folder under $TMPDIR (default /tmp); TMPDIR=/dev/shm keeps the disk out.
set -euo pipefail
grisp=$(realpath "${1:-build/cli/grisp}")
rounds=${2:-5}
command=${3:-vox2wav}
[[ -x $grisp ]] || { echo "jobs: no grisp at $grisp" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cpus=$(nproc)

# size:count, about the same bytes per batch for the larger sizes.
batches="2048:2000 5120:2000 20480:2000 204800:400 1048576:80 2097152:40 33554432:4"
sox -r 8000 -c 1 -n -t vox source.vox synth $((2 * 40 * 1024 * 1024))s pinknoise gain -12
for batch in $batches; do
    size=${batch%%:*} count=${batch##*:}
    mkdir "in-$size"
    for ((i = 0; i < count; ++i)); do
        # Each file from its own place in the source, so no two are alike.
        if [[ $command == wav2vox ]]; then
            dd if=source.vox bs="$((size / 2))" skip=$((i * 997)) count=1 iflag=skip_bytes status=none |
                "$grisp" vox2wav -m adpcm -o "in-$size/f$i.wav" -
        else
            dd if=source.vox of="in-$size/f$i.vox" bs="$size" skip=$((i * 997)) count=1 iflag=skip_bytes status=none
        fi
    done
done
ext=vox; [[ $command == wav2vox ]] && ext=wav

settings="default 1 2 4 8 $cpus"
declare -A wall cpu
run() { # size setting
    local out="out-$1-$2" option=()
    [[ $2 != default ]] && option=(-j "$2")
    rm -rf "$out"
    mkdir "$out"
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o times.txt "$grisp" "$command" "${option[@]}" -o "$out/" "in-$1"/*."$ext"
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000)) used
    used=$(awk '{ printf "%d", ($1 + $2) * 1000 }' times.txt)
    if [[ -z ${wall[$1:$2]:-} || $ms -lt ${wall[$1:$2]} ]]; then
        wall[$1:$2]=$ms
        cpu[$1:$2]=$used
    fi
}
for ((r = 1; r <= rounds; ++r)); do
    for batch in $batches; do
        for setting in $settings; do run "${batch%%:*}" "$setting"; done
    done
done
for batch in $batches; do
    size=${batch%%:*}
    for setting in $settings; do
        diff -r -q "out-$size-1" "out-$size-$setting" >/dev/null || { echo "jobs: -j $setting wrote other files" >&2; exit 1; }
    done
done

printf '%s, %d rounds, %d processors: fastest wall ms (CPU ms of that round)\n' "$command" "$rounds" "$cpus"
printf '%-16s' files
for setting in $settings; do printf '%15s' "-j $setting"; done
echo
for batch in $batches; do
    size=${batch%%:*}
    printf '%-16s' "$((${batch##*:})) x $((size / 1024)) KiB"
    for setting in $settings; do printf '%15s' "${wall[$size:$setting]} (${cpu[$size:$setting]})"; done
    echo
done
