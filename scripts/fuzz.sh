#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them for a while.
#
#   scripts/fuzz.sh [-t SECONDS] [-j WORKERS] [-n RUNS] [-b BUILD] [--no-build] [TARGET...]
#
# TARGET is codec, wav2vox or classify (default: all three, one after another). Each runs for
# SECONDS (default 60) with WORKERS processes in parallel (default 1) sharing one corpus, or until
# every worker has made RUNS executions. The corpus grows in BUILD/corpus/TARGET (seeded from
# tests/fuzz/seeds and tests/fuzz/regressions), logs go to BUILD/fuzz-logs/TARGET, and an input
# that fails lands in BUILD/findings/TARGET (copy it to tests/fuzz/regressions to keep it). The
# script prints executions, coverage and findings per target and exits 1 if anything was found.
# For hours of fuzzing: scripts/fuzz.sh -t 3600 -j "$(nproc)".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=60 workers=1 runs= build=build-fuzz do_build=1 targets=()
while [ $# -gt 0 ]; do
  case $1 in
    -t) seconds=$2; shift 2 ;;
    -j) workers=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    codec|wav2vox|classify) targets+=("$1"); shift ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(codec wav2vox classify)

if [ $do_build = 1 ]; then
  # Only the fuzz targets and what they link: the window and the command line are not needed here.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRISP_FUZZ=ON \
    -DBUILD_TESTING=OFF -DGRISP_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}")
fi

# Input files go to memory when it can take them: the file targets write every input.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

corpus_of() { case $1 in codec) echo codec ;; wav2vox) echo wav ;; classify) echo vox ;; esac; }
max_len_of() { case $1 in codec) echo 8192 ;; *) echo 20000 ;; esac; }

failed=0
for target in "${targets[@]}"; do
  binary=$root/$build/fuzz/fuzz_$target
  seeds=$(corpus_of "$target")
  work=$root/$build/corpus/$target logs=$root/$build/fuzz-logs/$target findings=$root/$build/findings/$target
  mkdir -p "$work" "$logs" "$findings"
  rm -f "$logs"/fuzz-*.log
  options=(-max_total_time="$seconds" -max_len="$(max_len_of "$target")" -timeout=10 -rss_limit_mb=4096
           -print_final_stats=1 -artifact_prefix="$findings/")
  [ -n "$runs" ] && options+=(-runs="$runs")
  started=$(date +%s)
  marker=$(mktemp)
  # Jobs run in the logs folder, each writing fuzz-N.log there; a worker that finds something
  # stops, so as many jobs as workers keep the count of findings honest.
  (cd "$logs" && "$binary" "${options[@]}" -jobs="$workers" -workers="$workers" \
      "$work" "$root/tests/fuzz/seeds/$seeds" "$root/tests/fuzz/regressions/$seeds" \
      >"$logs/driver.log" 2>&1) || true
  elapsed=$(( $(date +%s) - started ))
  execs=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: //p' | awk '{s+=$1} END {print s+0}')
  cov=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' \
        | sort -n -k1,1 -k2,2 | tail -1)
  found=$(find "$findings" -type f -newer "$marker" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-9s %12s executions in %5ss with %s worker(s), cov/ft %s, corpus %s inputs, findings %s\n' \
    "$target" "$execs" "$elapsed" "$workers" "${cov:-? ?}" "$(find "$work" -type f | wc -l)" "$found"
  if [ "$found" -gt 0 ]; then
    failed=1
    find "$findings" -type f -newer "$marker" | sed 's/^/  finding: /'
    grep -h -m3 -E 'ERROR|check failed|runtime error' "$logs"/fuzz-*.log | sed 's/^/  /' || true
  fi
  rm -f "$marker"
done
exit $failed
