#!/usr/bin/env bash
# Runs the codec benchmark and prints each production/plain pair with its speed-up, then two
# streams encoded side by side on one thread ("pair") and the encoder cut across processors
# ("split", wall-clock time), each against the one-stream production encoder.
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
        printf "%-26s %12s %12s %8s\n", "what (input bytes/call)", "fast MB/s", "plain MB/s", "ratio"
        for (i = 1; i <= count; ++i) {
            k = order[i]
            f = speed[k, "fast"]; p = speed[k, "plain"]
            printf "%-26s %12.1f %12.1f %7.2fx\n", k, f, p, (p > 0 ? f / p : 0)
        }
        for (i = 1; i <= count; ++i) {
            k = order[i]
            for (v = 1; v <= 2; ++v) {
                variant = v == 1 ? "pair" : "split"
                if (!((k, variant) in speed)) continue
                printf "%-26s %5s %7.1f MB/s, %.2fx fast\n", k, variant, speed[k, variant],
                       (speed[k, "fast"] > 0 ? speed[k, variant] / speed[k, "fast"] : 0)
            }
        }
    }'
