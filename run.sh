#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window: ./run.sh [FILE|FOLDER]
# The window starts in the folder run.sh was called from (on a first run; later runs open the
# remembered folder), and a FILE or FOLDER operand is taken relative to it, so only the install
# and the build run in the repository.
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
"$repo/scripts/install-deps.sh"
(cd "$repo" && scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: set DISPLAY (or run under xvfb-run) to see the window." >&2
  echo "The command-line companion works without one:" >&2
  "$repo/build/cli/grisp" --help
  exit 1
fi
exec "$repo/build/app/grisp-demo" "$@"
