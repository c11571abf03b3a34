#!/usr/bin/env bash
# Makes the Debian packages of the build into a temporary folder and runs lintian on every one:
# no error may be reported. The warnings and notes it gives are printed for the log.
# usage: lintian-debs.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
shopt -s nullglob
packages=("$work"/out/*.deb "$work"/out/*.ddeb)
[ "${#packages[@]}" -ge 4 ] || { echo "cpack made only: ${packages[*]}" >&2; exit 1; }
status=0
lintian --fail-on error --info "${packages[@]}" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
if grep -q '^E: ' "$work/lintian.log"; then
  echo "FAIL: lintian reports errors" >&2
  exit 1
fi
exit "$status"
