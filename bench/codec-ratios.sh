#!/usr/bin/env bash
# Runs the codec benchmark and prints each production/plain pair with its speed-up (Dialogic's
# reconstruction and the rounded one), then the other variants against the production codec of
# the same call: 16-bit decoding ("wide", "wide-rounded", against the 8-bit decoder), two streams
# encoded side by side on one thread ("pair") and the encoder cut across processors ("split",
# wall-clock time).
# Usage: bench/codec-ratios.sh [codec_bench binary] [extra benchmark arguments...]
set -euo pipefail
bin=${1:-build/bench/codec_bench}
shift || true
[[ -x $bin ]] || { echo "codec-ratios: no benchmark binary at $bin (build the codec_bench target)" >&2; exit 1; }

"$bin" --benchmark_format=csv "$@" 2>/dev/null | awk -F, '
    # name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
    NR == 1 || $6 == "" { next }
    {
        name = $1; gsub(/"/, "", name)
        # With --benchmark_repetitions only the medians are compared.
        if (name ~ /_(mean|stddev|cv)$/) next
        sub(/_median$/, "", name)
        n = split(name, part, "/")          # Decode/fast/speech/1024
        key = part[1] " " part[3] " " part[4]
        speed[key, part[2]] = $6 / 1e6
        if (!(key in seen)) { seen[key] = 1; order[++count] = key }
    }
    END {
        # The table: each code path against its plain reference loop (Dialogic fast/plain and
        # the rounded reconstruction, rounded/rounded-plain), for the calls that have both.
        printf "%-34s %12s %12s %8s\n", "what (input bytes/call)", "fast MB/s", "plain MB/s", "ratio"
        for (i = 1; i <= count; ++i) {
            k = order[i]
            for (v = 1; v <= 2; ++v) {
                fast = v == 1 ? "fast" : "rounded"; plain = v == 1 ? "plain" : "rounded-plain"
                if (!((k, fast) in speed) || !((k, plain) in speed)) continue
                f = speed[k, fast]; p = speed[k, plain]
                printf "%-34s %12.1f %12.1f %7.2fx\n", (v == 1 ? k : k " rounded"), f, p, (p > 0 ? f / p : 0)
            }
        }
        # Every other variant (16-bit decoding, the paired and split encoders, the rounded
        # reconstruction where it has no plain loop) against the same call of the fast codec.
        split("rounded wide wide-rounded pair rounded-pair split rounded-split", others, " ")
        for (i = 1; i <= count; ++i) {
            k = order[i]
            base = k; sub(/^DecodeWide /, "Decode ", base)
            for (v = 1; v in others; ++v) {
                variant = others[v]
                if (!((k, variant) in speed)) continue
                if (variant == "rounded" && (k, "rounded-plain") in speed) continue
                printf "%-34s %13s %7.1f MB/s, %.2fx fast\n", k, variant, speed[k, variant],
                       (speed[base, "fast"] > 0 ? speed[k, variant] / speed[base, "fast"] : 0)
            }
        }
    }'
