#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then
# a minute of fuzzing per target, then the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc)
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j"$jobs"

# Each fuzz target (clang, libFuzzer with ASan and UBSan) for a minute; any finding fails the run.
scripts/fuzz.sh -t 60

scripts/build.sh build-san -DCMAKE_BUILD_TYPE=Debug -DGRISP_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j"$jobs"
