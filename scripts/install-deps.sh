#!/usr/bin/env bash
# Installs the Debian packages this project needs that are not installed yet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-qpa-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils libpulse-dev libsoxr-dev libgsm1-dev
  pipewire pipewire-pulse wireplumber dbus
  sox sndfile-programs espeak-ng ffmpeg
  fonts-liberation2 fonts-dejavu-core
  xvfb xauth imagemagick x11-utils
  time python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-distributed
  dpkg-dev file lintian pmccabe
  man-db groff-base shared-mime-info desktop-file-utils bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
