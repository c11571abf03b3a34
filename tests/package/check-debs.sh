#!/usr/bin/env bash
# Makes the Debian packages of the build into a temporary folder and checks what each holds and
# depends on: grisp the programs (grisp's sound program in libexec/grisp, and a grisp that links
# no Qt), desktop entry and icon; grisp-dev the headers, static libraries and CMake package, on
# grisp of the same version and the Qt development packages.
# usage: check-debs.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

runtime=$(echo "$work"/out/grisp_"$version"_*.deb)
dev=$(echo "$work"/out/grisp-dev_"$version"_*.deb)
[ -f "$runtime" ] || { echo "no grisp package in: $(ls "$work/out")" >&2; exit 1; }
[ -f "$dev" ] || { echo "no grisp-dev package in: $(ls "$work/out")" >&2; exit 1; }
dpkg-deb -x "$runtime" "$work/runtime"
dpkg-deb -x "$dev" "$work/dev"

has() { [ -f "$work/$1/usr/$2" ] || fail "$1 lacks usr/$2"; }
lacks() { [ ! -e "$work/$1/usr/$2" ] || fail "$1 holds usr/$2"; }

for file in bin/grisp libexec/grisp/grisp-sound bin/grisp-demo share/applications/grisp-demo.desktop \
            share/icons/hicolor/scalable/apps/grisp-demo.svg; do
  has runtime "$file"
done
lacks runtime include
# The command line's conversions need no Qt: only its sound program links it.
needed() { readelf -d "$work/runtime/usr/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
needed bin/grisp | grep -q '^libc\.so' || fail "bin/grisp: no shared libraries read: $(needed bin/grisp)"
! needed bin/grisp | grep -Eq '^lib(Qt6|pulse)' || fail "bin/grisp links Qt or the sound server: $(needed bin/grisp)"
needed libexec/grisp/grisp-sound | grep -q '^libpulse' || fail "grisp-sound does not link libpulse"
! needed libexec/grisp/grisp-sound | grep -q '^libQt6Multimedia' || fail "grisp-sound links Qt Multimedia"
grep -qx 'Icon=grisp-demo' "$work/runtime/usr/share/applications/grisp-demo.desktop" ||
  fail "the desktop entry does not name the icon grisp-demo"

for file in include/grisp/EnhWave.h include/grisp/grisp.h include/grisp/TGrisper.h \
            include/grisp/SoundExit.h lib/cmake/Grisp/GrispConfig.cmake \
            lib/cmake/Grisp/GrispConfigVersion.cmake lib/cmake/Grisp/GrispTargets.cmake \
            lib/grisp/libcodec.a lib/grisp/libenhwave.a lib/grisp/libgrisp_unit.a \
            lib/grisp/libplatform_audio.a; do
  has dev "$file"
done
lacks dev bin

runtime_depends=$(dpkg-deb -f "$runtime" Depends)
for package in libqt6core6 libpulse0 libqt6widgets6; do
  pattern="(^|[ ,])$package([ ,(]|\$)"
  [[ "$runtime_depends" =~ $pattern ]] || fail "grisp does not depend on $package: $runtime_depends"
done
[[ "$runtime_depends" != *multimedia* ]] || fail "grisp depends on Qt Multimedia: $runtime_depends"
dev_depends=$(dpkg-deb -f "$dev" Depends)
[[ "$dev_depends" != *multimedia* ]] || fail "grisp-dev depends on Qt Multimedia: $dev_depends"
for entry in "grisp (= $version)" qt6-base-dev libpulse-dev; do
  [[ ", $dev_depends," == *", $entry,"* ]] || fail "grisp-dev does not depend on '$entry': $dev_depends"
done

# The CMake package is relocatable: found where the package was unpacked.
cat > "$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(find_grisp LANGUAGES CXX)
find_package(Grisp REQUIRED)
foreach(target Grisp::codec Grisp::EnhWave Grisp::grisp)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${target} missing")
  endif()
endforeach()
CMAKE
cmake -S "$work" -B "$work/find" -DCMAKE_PREFIX_PATH="$work/dev/usr" >/dev/null ||
  fail "find_package(Grisp) fails in the unpacked grisp-dev"

[ "$failures" -eq 0 ]
