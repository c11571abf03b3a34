#!/usr/bin/env bash
# Compares wav2vox's output of two grisp binaries over the WAV formats it takes (u8, s16, s24,
# s32, f32, f64, mu-law, A-law, the extensible header that sox writes for more than two channels
# or more than 16 bits), 1, 2, 3 and 6 channels, 8000 and 6000 per second, sizes around the
# encoder's batch edges, both reconstructions, from files and from standard input; WAVs at other
# rates, resampled; and every coding of -e where both binaries take it.
# Usage: bench/wav-equivalence.sh BASE-GRISP [NEW-GRISP]
set -euo pipefail
base=$(realpath "$1")
new=$(realpath "${2:-build/cli/grisp}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
encodings=("-e unsigned -b 8" "-e signed -b 16" "-e signed -b 24" "-e signed -b 32" "-e float -b 32"
           "-e float -b 64" "-e mu-law -b 8" "-e a-law -b 8")
# Batches of 64 Ki frames doubling: edges at 64 Ki, 192 Ki, 448 Ki, 960 Ki; 2.1 M frames reach a
# batch cut across the threads.
sizes=(1 2 3 4095 65535 65536 65537 196607 196609 459777 2100001)
differ=0 compared=0
for channels in 1 2 3 6; do
    for rate in 8000 6000; do
        for enc in "${encodings[@]}"; do
            for frames in "${sizes[@]}"; do
                # The largest size for the common layouts only: it is slow to make.
                if (( frames > 500000 )) && [[ $rate != 8000 || ( $channels -gt 2 && $enc != "-e signed -b 16" && $enc != "-e float -b 64" ) ]]; then continue; fi
                in=$work/in.wav
                sox -R -r $rate -c $channels -n $enc "$in" synth ${frames}s sine 300-3000 pinknoise gain -3 2>/dev/null
                inputs=("$in")
                # The same cut one byte short: the last frame is left unfinished.
                if (( frames < 200000 )); then
                    head -c -1 "$in" >"$work/cut.wav"
                    inputs+=("$work/cut.wav")
                fi
                for in in "${inputs[@]}"; do
                for variant in dialogic rounded; do
                    rm -f "$work"/[abcd].vox
                    "$base" wav2vox --variant $variant "$in" "$work/a.vox" >/dev/null 2>&1 || true
                    "$new" wav2vox --variant $variant "$in" "$work/b.vox" >/dev/null 2>&1 || true
                    "$new" wav2vox --variant $variant -o "$work/c.vox" - <"$in" >/dev/null 2>&1 || true
                    "$base" wav2vox --variant $variant -o "$work/d.vox" - <"$in" >/dev/null 2>&1 || true
                    compared=$((compared + 1))
                    for out in b c d; do
                        if [[ -e $work/a.vox || -e $work/$out.vox ]] && ! cmp -s "$work/a.vox" "$work/$out.vox"; then
                            echo "DIFFERS ($out): $channels ch, $rate Hz, $enc, $frames frames, ${in##*/}, $variant"
                            differ=$((differ + 1))
                        fi
                    done
                done
                done
            done
        done
    done
done
# Resampled: rates other than the VOX rates, and a VOX rate asked for with -r.
for channels in 1 2; do
    for rate in 44100 11025; do
        for enc in "-e signed -b 16" "-e float -b 32" "-e unsigned -b 8"; do
            for frames in 1 4095 65537 300001; do
                in=$work/in.wav
                sox -R -r $rate -c $channels -n $enc "$in" synth ${frames}s sine 300-3000 pinknoise gain -3 2>/dev/null
                for args in "" "-r 6000"; do
                    rm -f "$work"/[abcd].vox
                    "$base" wav2vox $args "$in" "$work/a.vox" >/dev/null 2>&1 || true
                    "$new" wav2vox $args "$in" "$work/b.vox" >/dev/null 2>&1 || true
                    "$new" wav2vox $args -o "$work/c.vox" - <"$in" >/dev/null 2>&1 || true
                    compared=$((compared + 1))
                    for out in b c; do
                        if [[ -e $work/a.vox || -e $work/$out.vox ]] && ! cmp -s "$work/a.vox" "$work/$out.vox"; then
                            echo "DIFFERS ($out): $channels ch, $rate Hz, $enc, $frames frames, resampled ${args:-to 8000}"
                            differ=$((differ + 1))
                        fi
                    done
                done
            done
        done
    done
done
# Every coding -e names, where both binaries take -e: from 8-, 16- and 24-bit sources, mono and
# stereo, files and pipes.
if "$base" wav2vox --help 2>&1 | grep -q -- '-e ' && "$new" wav2vox --help 2>&1 | grep -q -- '-e '; then
    for coding in adpcm pcm ulaw alaw sln gsm; do
        for channels in 1 2; do
            for enc in "-e unsigned -b 8" "-e signed -b 16" "-e signed -b 24"; do
                for frames in 1 159 161 65537 300001; do
                    in=$work/in.wav
                    sox -R -r 8000 -c $channels -n $enc "$in" synth ${frames}s sine 300-3000 pinknoise gain -3 2>/dev/null
                    rm -f "$work"/[abcd].out
                    "$base" wav2vox -e $coding -o "$work/a.out" "$in" >/dev/null 2>&1 || true
                    "$new" wav2vox -e $coding -o "$work/b.out" "$in" >/dev/null 2>&1 || true
                    "$new" wav2vox -e $coding -o "$work/c.out" - <"$in" >/dev/null 2>&1 || true
                    compared=$((compared + 1))
                    for out in b c; do
                        if [[ -e $work/a.out || -e $work/$out.out ]] && ! cmp -s "$work/a.out" "$work/$out.out"; then
                            echo "DIFFERS ($out): -e $coding, $channels ch, $enc, $frames frames"
                            differ=$((differ + 1))
                        fi
                    done
                done
            done
        done
    done
else
    echo "(-e codings not compared: a binary does not take -e)"
fi
echo "compared $compared conversions; $differ differ"
(( differ == 0 ))
