#!/bin/sh
# grisp-demo --help prints its usage and --version its version, exit status 0, without opening a
# window: with a platform that could show one (offscreen), a window would keep it running.
# Usage: help-version.sh GRISP_DEMO VERSION
set -eu
demo=$1
version=$2
out=$(QT_QPA_PLATFORM=offscreen timeout 10 "$demo" --help)
echo "$out" | grep -q '^Usage: grisp-demo \[FILE | FOLDER\]$' || { echo "no usage: $out"; exit 1; }
out=$(QT_QPA_PLATFORM=offscreen timeout 10 "$demo" --version)
[ "$out" = "grisp-demo $version" ] || { echo "not the version: $out"; exit 1; }
# Without a display too: nothing about a missing display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$demo" --help 2>&1)
echo "$out" | grep -q '^Usage: grisp-demo' || { echo "no usage without a display: $out"; exit 1; }
echo "help and version answered"
