#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds examples/player against it in a fresh folder,
# and plays a half-second VOX file with it: the player must end by itself with status 0, and
# refuse a missing operand or file with a non-zero status.
# usage: install-and-play.sh BUILD_DIR EXAMPLE_DIR [FLAGS for compiling and linking the example]
set -euo pipefail
build=$1
example=$2
flags=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
extra=()
if [ -n "$flags" ]; then
  extra=("-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags")
fi
cmake -S "$example" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$work/prefix" "${extra[@]}" >/dev/null
cmake --build "$work/build" >/dev/null

player=$work/build/vox-player
export QT_QPA_PLATFORM=offscreen
for operands in "" "$work/missing.vox"; do
  # shellcheck disable=SC2086 # no operand at all for the empty case
  if "$player" $operands 2>/dev/null; then
    echo "vox-player accepted operands '$operands'" >&2
    exit 1
  fi
done

sox -n -r 8000 -c 1 "$work/tone.vox" synth 0.5 sine 440
"$player" "$work/tone.vox"
