#!/usr/bin/env bash
# Makes the Debian packages of the build into a temporary folder and checks what each holds and
# depends on: grisp the stripped programs (grisp's sound program in libexec/grisp, and a grisp
# that links no Qt), their symbols in grisp-dbgsym, the man pages (rendered without warnings),
# the desktop entry offering the VOX MIME type, the icon, the MIME package; grisp-dev the headers
# under include/grisp, the static libraries and CMake package under the multiarch folder, on
# grisp of the same version and the Qt development packages; each its copyright file. A program
# written against the unpacked grisp-dev includes <grisp/Adpcm.h> and nothing by bare name.
# usage: check-debs.sh BUILD_DIR VERSION [SIZE_LIMIT: most bytes of the grisp .deb, 0 for none]
#                      [FLAGS for compiling and linking the program on grisp-dev]
set -euo pipefail
build=$1
version=$2
size_limit=${3:-4194304}
flags=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

runtime=$(echo "$work"/out/grisp_"$version"_*.deb)
dev=$(echo "$work"/out/grisp-dev_"$version"_*.deb)
symbols=$(echo "$work"/out/grisp-dbgsym_"$version"_*.ddeb)
for package in "$runtime" "$dev" "$symbols"; do
  [ -f "$package" ] || { echo "no $(basename "$package") in: $(ls "$work/out")" >&2; exit 1; }
done
dpkg-deb -x "$runtime" "$work/runtime"
dpkg-deb -x "$dev" "$work/dev"
# The shared library beside its development files, as the two are installed.
dpkg-deb -x "$(echo "$work"/out/libgrisp0_"$version"_*.deb)" "$work/dev"
dpkg-deb -x "$symbols" "$work/symbols"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

has() { [ -f "$work/$1/usr/$2" ] || fail "$1 lacks usr/$2"; }
lacks() { [ ! -e "$work/$1/usr/$2" ] || fail "$1 holds usr/$2"; }

programs=(bin/grisp libexec/grisp/grisp-sound bin/grisp-demo)
for file in "${programs[@]}" share/applications/grisp-demo.desktop share/icons/hicolor/scalable/apps/grisp-demo.svg \
            share/man/man1/grisp.1.gz share/man/man1/grisp-demo.1.gz share/mime/packages/grisp.xml \
            share/doc/grisp/copyright share/bash-completion/completions/grisp; do
  has runtime "$file"
done
lacks runtime include
size=$(stat -c %s "$runtime")
[ "$size_limit" -eq 0 ] || [ "$size" -le "$size_limit" ] || fail "the grisp package is $size bytes, more than $size_limit"

# Stripped programs, each with its debug information in grisp-dbgsym under its build id.
for program in "${programs[@]}"; do
  sections=$(readelf -S -W "$work/runtime/usr/$program")
  ! grep -Eq '\.(debug_info|symtab) ' <<<"$sections" || fail "$program is not stripped"
  id=$(readelf -n "$work/runtime/usr/$program" | sed -n 's/.*Build ID: *//p')
  debug=$work/symbols/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -n "$id" ] && [ -f "$debug" ] || { fail "grisp-dbgsym holds no symbols for $program (build id '$id')"; continue; }
  readelf -S -W "$debug" 2>/dev/null | grep -c '\.debug_info ' >/dev/null || fail "the symbols of $program hold no debug information"
done
[ "$(dpkg-deb -f "$symbols" Depends)" = "grisp (= $version)" ] || fail "grisp-dbgsym: $(dpkg-deb -f "$symbols" Depends)"

# The man pages render without a warning, as man shows them and under groff's strictest checks.
for page in grisp grisp-demo; do
  file=$work/runtime/usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || continue
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1.gz failed"
  [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
  warnings=$(gzip -dc "$file" | groff -ww -man -z 2>&1) || fail "groff $page.1 failed"
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -c "^NAME" >/dev/null || fail "man -l $page.1.gz shows no NAME section"
done
grisp_page=$(MANWIDTH=200 man -l "$work/runtime/usr/share/man/man1/grisp.1.gz" 2>/dev/null)
for word in classify info vox2wav wav2vox play record devices -m -r -b -e --variant -j -o -d -t -q -v --raw --json --help --version "EXIT STATUS"; do
  grep -qw -e "$word" <<<"$grisp_page" || fail "the grisp man page does not mention $word"
done

# The VOX type: a glob and no magic (the format has none), taken by the MIME database; the
# desktop entry offers it and passes the validator.
mime=$work/runtime/usr/share/mime/packages/grisp.xml
if [ -f "$mime" ]; then
  ! grep -q '<magic' "$mime" || fail "the VOX MIME type declares magic"
  mkdir -p "$work/mime/packages" && cp "$mime" "$work/mime/packages/"
  update-mime-database "$work/mime" 2>"$work/mime.log" || fail "update-mime-database: $(cat "$work/mime.log")"
  for glob in x-vox:vox x-ulaw:ul x-ulaw:ulaw x-alaw:alaw x-sln:sln; do
    grep -qx "audio/${glob%%:*}:\\*\\.${glob#*:}" "$work/mime/globs" 2>/dev/null ||
      fail "the MIME database has no *.${glob#*:} glob for audio/${glob%%:*}"
  done
fi
entry=$work/runtime/usr/share/applications/grisp-demo.desktop
for type in x-vox x-ulaw x-alaw x-sln x-gsm; do
  grep -Eq "^MimeType=(.*;)?audio/$type;" "$entry" || fail "the desktop entry does not offer audio/$type: $(grep MimeType "$entry")"
done
desktop-file-validate "$entry" || fail "the desktop entry does not validate"

# Each package's copyright file, in Debian's machine-readable format, with the licence's text.
for copyright in "$work/runtime/usr/share/doc/grisp/copyright" "$work/dev/usr/share/doc/grisp-dev/copyright"; do
  [ -f "$copyright" ] || { fail "no ${copyright#"$work"/}"; continue; }
  head -1 "$copyright" | grep -q '^Format: .*copyright-format/1.0/' || fail "${copyright#"$work"/} is not machine-readable"
  grep -q '^Files: \*' "$copyright" && grep -q '^License: ' "$copyright" && grep -q '^ Permission is hereby granted' "$copyright" ||
    fail "${copyright#"$work"/} lacks its Files, License or licence text"
done
# The command line's conversions need no Qt: only its sound program links it.
needed() { readelf -d "$work/runtime/usr/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
needed bin/grisp | grep -q '^libc\.so' || fail "bin/grisp: no shared libraries read: $(needed bin/grisp)"
! needed bin/grisp | grep -Eq '^lib(Qt6|pulse)' || fail "bin/grisp links Qt or the sound server: $(needed bin/grisp)"
# A shipping build's grisp carries its own C++ runtime: loading the shared one was most of the
# start-up of a small conversion. (The sanitizer build keeps the shared one.)
if [ "$size_limit" -gt 0 ]; then
  ! needed bin/grisp | grep -Eq '^lib(stdc\+\+|gcc_s)' || fail "bin/grisp loads the shared C++ runtime: $(needed bin/grisp)"
fi
needed libexec/grisp/grisp-sound | grep -q '^libpulse' || fail "grisp-sound does not link libpulse"
! needed libexec/grisp/grisp-sound | grep -q '^libQt6Multimedia' || fail "grisp-sound links Qt Multimedia"
grep -qx 'Icon=grisp-demo' "$work/runtime/usr/share/applications/grisp-demo.desktop" ||
  fail "the desktop entry does not name the icon grisp-demo"

for file in include/grisp/EnhWave.h include/grisp/grisp.h include/grisp/TGrisper.h \
            include/grisp/SoundExit.h include/grisp/Adpcm.h lib/$multiarch/cmake/Grisp/GrispConfig.cmake \
            lib/$multiarch/cmake/Grisp/GrispConfigVersion.cmake lib/$multiarch/cmake/Grisp/GrispTargets.cmake \
            lib/$multiarch/grisp/libcodec.a lib/$multiarch/grisp/libenhwave.a lib/$multiarch/grisp/libgrisp_unit.a \
            lib/$multiarch/grisp/libplatform_audio.a share/doc/grisp-dev/copyright; do
  has dev "$file"
done
lacks dev bin
lacks dev lib/grisp
lacks dev lib/cmake

runtime_depends=$(dpkg-deb -f "$runtime" Depends)
for package in libqt6core6 libpulse0 libqt6widgets6 libsoxr0; do
  pattern="(^|[ ,])$package([ ,(]|\$)"
  [[ "$runtime_depends" =~ $pattern ]] || fail "grisp does not depend on $package: $runtime_depends"
done
[[ "$runtime_depends" != *multimedia* ]] || fail "grisp depends on Qt Multimedia: $runtime_depends"
dev_depends=$(dpkg-deb -f "$dev" Depends)
[[ "$dev_depends" != *multimedia* ]] || fail "grisp-dev depends on Qt Multimedia: $dev_depends"
for entry in "grisp (= $version)" qt6-base-dev libpulse-dev; do
  [[ ", $dev_depends," == *", $entry,"* ]] || fail "grisp-dev does not depend on '$entry': $dev_depends"
done
# The resampler is opened when a conversion resamples: a program on grisp-dev builds without it.
[[ "$dev_depends" != *soxr* ]] || fail "grisp-dev depends on libsoxr's development files: $dev_depends"

# The CMake package is relocatable: found where the package was unpacked. Its targets give
# include/ alone, so a consumer writes <grisp/Adpcm.h> and the bare "Adpcm.h" is not found.
mkdir -p "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(find_grisp LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Grisp REQUIRED)
foreach(target Grisp::codec Grisp::EnhWave Grisp::grisp)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${target} missing")
  endif()
endforeach()
get_target_property(includes Grisp::codec INTERFACE_INCLUDE_DIRECTORIES)
message(STATUS "codec includes: ${includes}")
add_executable(decode main.cpp)
target_link_libraries(decode PRIVATE Grisp::codec)
# Compiled only (as a static library): the question is whether the header is found.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
try_compile(bare_name_found ${CMAKE_BINARY_DIR}/bare SOURCES ${CMAKE_SOURCE_DIR}/bare.cpp
  LINK_LIBRARIES Grisp::codec CXX_STANDARD 20)
if(bare_name_found)
  message(FATAL_ERROR "#include \"Adpcm.h\" builds: the package gives include/grisp to consumers")
endif()
CMAKE
cat > "$work/consumer/main.cpp" <<'CPP'
#include <grisp/Adpcm.h>
#include <cstdio>
// Decodes one byte of silence codes: two samples at the middle level.
int main()
{
    const uint8_t codes[1] = {0x08};
    uint8_t samples[2] = {};
    AdpcmState state;
    DecodeBlock(codes, samples, state, 1);
    std::printf("%d %d\n", samples[0], samples[1]);
    return 0;
}
CPP
printf '#include "Adpcm.h"\nint main() { return 0; }\n' >"$work/consumer/bare.cpp"
extra=()
if [ -n "$flags" ]; then
  extra=("-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags")
fi
if cmake -S "$work/consumer" -B "$work/find" -G Ninja -DCMAKE_PREFIX_PATH="$work/dev/usr" "${extra[@]}" >"$work/find.log" 2>&1; then
  grep -q "codec includes: $work/dev/usr/include\$" "$work/find.log" ||
    fail "Grisp::codec's include folders are not include/ alone: $(grep 'codec includes' "$work/find.log")"
  if cmake --build "$work/find" >>"$work/find.log" 2>&1; then
    [ "$("$work/find/decode")" = "128 128" ] || fail "a program on the unpacked grisp-dev decodes wrongly"
  else
    fail "a program including <grisp/Adpcm.h> does not build on the unpacked grisp-dev: $(tail -20 "$work/find.log")"
  fi
else
  fail "find_package(Grisp) fails in the unpacked grisp-dev: $(tail -20 "$work/find.log")"
fi

[ "$failures" -eq 0 ]
