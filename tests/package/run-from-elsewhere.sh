#!/usr/bin/env bash
# ./run.sh called from another folder: the window starts in that folder (the process's working
# folder is the caller's, which a first run opens), and a relative FOLDER operand is the caller's
# folder's, not the repository's. run.sh runs from a copy of the repository's layout whose
# install and build steps are stand-ins (the real ones need apt and a build of their own); the
# window is the build's real grisp-demo, offscreen, with a fresh settings folder.
# usage: run-from-elsewhere.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

repo=$work/repo
mkdir -p "$repo/scripts" "$repo/build/app" "$work/caller/prompts" "$work/config"
cp "$source_dir/run.sh" "$repo/run.sh"
for step in install-deps build; do
  printf '#!/bin/sh\necho "%s in $(pwd)" >>"%s/steps"\n' "$step" "$work" >"$repo/scripts/$step.sh"
  chmod +x "$repo/scripts/$step.sh"
done
ln -s "$(cd "$build" && pwd)/app/grisp-demo" "$repo/build/app/grisp-demo"

# Offscreen, whatever display the test command has; run.sh takes QT_QPA_PLATFORM as a display.
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
caller=$(cd "$work/caller" && pwd -P)
settings=$XDG_CONFIG_HOME/grisp/grisp-demo.conf
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Starts ../repo/run.sh with the given operands from the caller's folder; pid is the window's
# once run.sh has replaced itself with it.
start() {
  (cd "$work/caller" && exec ../repo/run.sh "$@") >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$build/app/grisp-demo")" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "run.sh $* did not start the window: $(cat "$work/out")"
  return 1
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; }

# A first run without operands: the window's folder is the caller's.
if start; then
  cwd=$(readlink "/proc/$pid/cwd")
  [ "$cwd" = "$caller" ] || fail "the window runs in $cwd, not in the folder run.sh was called from ($caller)"
  stop
fi
[ ! -e "$settings" ] || ! grep -q '^folder=' "$settings" || fail "a first run without operands remembered a folder: $(cat "$settings")"
grep -qx "install-deps in .*" "$work/steps" && grep -qx "build in $repo" "$work/steps" ||
  fail "run.sh did not install and build in the repository: $(cat "$work/steps")"

# A relative folder operand is opened (and so remembered) as the caller's prompts folder.
if start prompts; then
  for _ in $(seq 100); do
    grep -qx "folder=$caller/prompts" "$settings" 2>/dev/null && break
    sleep 0.1
  done
  grep -qx "folder=$caller/prompts" "$settings" 2>/dev/null ||
    fail "run.sh prompts did not open $caller/prompts: $(cat "$settings" 2>/dev/null) $(cat "$work/out")"
  stop
fi

[ "$failures" -eq 0 ]
