#!/usr/bin/env bash
# Makes the Debian packages of the build into a temporary folder and checks what each holds and
# depends on: grisp the command line and its sound program (in libexec/grisp), stripped, with
# grisp.1, on Qt Core and the sound server's library but no Qt GUI, Widgets or OpenGL package;
# grisp-demo the window, its man page, desktop entry offering the VOX MIME type, icon and MIME
# package, on grisp of the same version; libgrisp0 the shared library by its soname, with shlibs
# and the ldconfig trigger; grisp-dev the headers under include/grisp, the static libraries,
# libgrisp.so and libgrisp.a, grisp.pc and the CMake package under the multiarch folder; the
# -dbgsym packages the debug information of each program and the library by build id. Every
# package has its copyright file and changelog, and md5sums of exactly its files; the programs
# and the library are hardened (PIE, BIND_NOW, stack protector, fortified functions in a
# shipping build). A program written against the unpacked grisp-dev includes <grisp/Adpcm.h>
# and nothing by bare name.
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

# Each package unpacked into a folder of its part: runtime (grisp), demo (grisp-demo), library
# (libgrisp0), dev (grisp-dev) and the symbols of the first three.
declare -A name=(
  [runtime]=grisp [demo]=grisp-demo [library]=libgrisp0 [dev]=grisp-dev
  [runtime-symbols]=grisp-dbgsym [demo-symbols]=grisp-demo-dbgsym [library-symbols]=libgrisp0-dbgsym
)
# The Python module's packages, when the build has the module (tests/python checks what they hold).
if compgen -G "$work/out/python3-grisp_${version}_*.deb" >/dev/null; then
  name[python]=python3-grisp
  name[python-symbols]=python3-grisp-dbgsym
fi
declare -A deb=()
for part in "${!name[@]}"; do
  file=$(echo "$work"/out/"${name[$part]}"_"$version"_*.deb)
  [ -f "$file" ] || { echo "no ${name[$part]}_${version}_*.deb in: $(ls "$work/out")" >&2; exit 1; }
  deb[$part]=$file
  dpkg-deb -x "$file" "$work/$part"
  dpkg-deb -e "$file" "$work/$part.control"
done
for file in "$work"/out/*.deb "$work"/out/*.ddeb; do
  [ -e "$file" ] || continue
  [[ ${file##*/} =~ ^(grisp|grisp-demo|libgrisp0|grisp-dev|python3-grisp)(-dbgsym)?_.*\.deb$ ]] ||
    fail "cpack made a package this test does not know: ${file##*/}"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
# Whether a package's Depends names a package: depends_on PART PACKAGE.
depends_on() {
  local list
  list=", $(depends "$1"),"
  [[ $list == *", $2,"* || $list == *", $2 ("* || $list == *", $2 |"* ]]
}

has() { [ -f "$work/$1/usr/$2" ] || fail "${name[$1]} lacks usr/$2"; }
lacks() { [ ! -e "$work/$1/usr/$2" ] || fail "${name[$1]} holds usr/$2"; }

# What each package holds, and what it must leave to another.
for file in bin/grisp libexec/grisp/grisp-sound share/man/man1/grisp.1.gz share/bash-completion/completions/grisp; do has runtime "$file"; done
for path in bin/grisp-demo share/applications share/icons share/mime share/man/man1/grisp-demo.1.gz include lib; do
  lacks runtime "$path"
done
for file in bin/grisp-demo share/applications/grisp-demo.desktop share/icons/hicolor/scalable/apps/grisp-demo.svg \
            share/man/man1/grisp-demo.1.gz share/mime/packages/grisp.xml; do
  has demo "$file"
done
for path in bin/grisp libexec include lib share/man/man1/grisp.1.gz; do lacks demo "$path"; done
has library "lib/$multiarch/libgrisp.so.$version"
[ "$(readlink "$work/library/usr/lib/$multiarch/libgrisp.so.0")" = "libgrisp.so.$version" ] ||
  fail "libgrisp0 has no link libgrisp.so.0 to libgrisp.so.$version"
for path in bin include "lib/$multiarch/libgrisp.so" "lib/$multiarch/libgrisp.a" "lib/$multiarch/grisp"; do
  lacks library "$path"
done
for file in include/grisp/EnhWave.h include/grisp/grisp.h include/grisp/TGrisper.h include/grisp/SoundExit.h \
            include/grisp/Adpcm.h include/grisp/Conversions.h include/grisp/LibraryVersion.h \
            lib/$multiarch/cmake/Grisp/GrispConfig.cmake lib/$multiarch/cmake/Grisp/GrispConfigVersion.cmake \
            lib/$multiarch/cmake/Grisp/GrispTargets.cmake lib/$multiarch/pkgconfig/grisp.pc \
            lib/$multiarch/grisp/libcodec.a lib/$multiarch/grisp/libenhwave.a lib/$multiarch/grisp/libgrisp_unit.a \
            lib/$multiarch/grisp/libplatform_audio.a lib/$multiarch/libgrisp.a; do
  has dev "$file"
done
[ "$(readlink "$work/dev/usr/lib/$multiarch/libgrisp.so")" = libgrisp.so.0 ] || fail "grisp-dev has no link libgrisp.so to libgrisp.so.0"
for path in bin lib/grisp lib/cmake "lib/$multiarch/libgrisp.so.0"; do lacks dev "$path"; done
size=$(stat -c %s "${deb[runtime]}")
[ "$size_limit" -eq 0 ] || [ "$size" -le "$size_limit" ] || fail "the grisp package is $size bytes, more than $size_limit"

# Every package: the copyright file in Debian's machine-readable format with the licence's text,
# the changelog (gzip) whose latest entry is this version, and md5sums of exactly its files.
for part in "${!name[@]}"; do
  doc=$work/$part/usr/share/doc/${name[$part]}
  copyright=$doc/copyright
  if [ -f "$copyright" ]; then
    head -1 "$copyright" | grep -q '^Format: .*copyright-format/1.0/' || fail "${name[$part]}'s copyright is not machine-readable"
    grep -q '^Files: \*' "$copyright" && grep -q '^License: ' "$copyright" && grep -q '^ Permission is hereby granted' "$copyright" ||
      fail "${name[$part]}'s copyright lacks its Files, License or licence text"
  else
    fail "${name[$part]} has no share/doc/${name[$part]}/copyright"
  fi
  if [ -f "$doc/changelog.gz" ]; then
    latest=$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1) || fail "${name[$part]}'s changelog does not parse: $latest"
    [ "$latest" = "$version" ] || fail "${name[$part]}'s changelog's latest entry is $latest, not $version"
  else
    fail "${name[$part]} has no share/doc/${name[$part]}/changelog.gz"
  fi
  listed=$(awk '{print $2}' "$work/$part.control/md5sums" | sort)
  present=$(cd "$work/$part" && find . -type f | sed 's|^\./||' | sort)
  [ "$listed" = "$present" ] || fail "${name[$part]}'s md5sums list other files than it holds: $(diff <(echo "$listed") <(echo "$present") | head -5)"
  (cd "$work/$part" && md5sum --quiet -c "$work/$part.control/md5sums" >/dev/null 2>&1) || fail "${name[$part]}'s md5sums do not match its files"
done

# The dependencies: grisp on Qt Core, the sound server's library and libsoxr (opened when a
# conversion resamples), and on no Qt GUI, Widgets or OpenGL, no Mesa and no Qt Multimedia;
# grisp-demo on grisp and Qt Widgets; libgrisp0 on libgsm, libsoxr and no Qt; grisp-dev on
# libgrisp0, libgsm's and Qt's development files, and not on libsoxr's; each dbgsym on its package.
for package in libqt6core6 libpulse0 libsoxr0; do
  depends_on runtime "$package" || fail "grisp does not depend on $package: $(depends runtime)"
done
for package in libqt6gui6 libqt6widgets6 libqt6opengl6 libqt6openglwidgets6 libgl1 libegl1 libgl1-mesa-dri libglx0 libqt6multimedia6; do
  ! depends_on runtime "$package" || fail "grisp depends on $package: $(depends runtime)"
done
for package in "grisp (= $version)" libqt6widgets6 libqt6gui6; do
  depends_on demo "$package" || fail "grisp-demo does not depend on $package: $(depends demo)"
done
for package in libgsm1 libsoxr0; do
  depends_on library "$package" || fail "libgrisp0 does not depend on $package: $(depends library)"
done
[[ "$(depends library)" != *qt6* ]] || fail "libgrisp0 depends on Qt: $(depends library)"
for package in "libgrisp0 (= $version)" libgsm1-dev qt6-base-dev libpulse-dev; do
  depends_on dev "$package" || fail "grisp-dev does not depend on $package: $(depends dev)"
done
[[ "$(depends dev)" != *soxr* && "$(depends dev)" != *multimedia* ]] || fail "grisp-dev depends on libsoxr or Qt Multimedia: $(depends dev)"
for part in runtime demo library python; do
  [ -n "${name[$part]:-}" ] || continue
  [ "$(depends "$part-symbols")" = "${name[$part]} (= $version)" ] || fail "${name[$part]}-dbgsym: $(depends "$part-symbols")"
done

# The library package: its soname, its shlibs line and the ldconfig trigger.
library=$work/library/usr/lib/$multiarch/libgrisp.so.$version
readelf -d "$library" | grep -q 'Library soname: \[libgrisp.so.0\]' || fail "libgrisp.so.$version has no soname libgrisp.so.0"
grep -qx "libgrisp 0 libgrisp0 (>= $version)" "$work/library.control/shlibs" 2>/dev/null ||
  fail "libgrisp0's shlibs: $(cat "$work/library.control/shlibs" 2>/dev/null)"
grep -qx 'activate-noawait ldconfig' "$work/library.control/triggers" 2>/dev/null || fail "libgrisp0 has no ldconfig trigger"
# It exports the library's own names alone.
foreign=$(nm -D --defined-only -C "$library" | awk '{ $1 = ""; $2 = ""; print substr($0, 3) }' |
          grep -Ev '^(GRISP_0|(typeinfo|typeinfo name|vtable|VTT) for )?(grisp|platform)::|^GRISP_0$' | head -5 || true)
[ -z "$foreign" ] || fail "libgrisp.so exports names outside grisp: $foreign"

# Stripped and hardened programs and library, each with its debug information under its build
# id in its package's dbgsym.
binaries=(runtime/bin/grisp runtime/libexec/grisp/grisp-sound demo/bin/grisp-demo "library/lib/$multiarch/libgrisp.so.$version")
if [ -n "${name[python]:-}" ]; then
  for module in "$work"/python/usr/lib/python3/dist-packages/grisp.*.so; do binaries+=("python/${module#"$work"/python/usr/}"); done
fi
for binary in "${binaries[@]}"; do
  part=${binary%%/*}
  file=$work/$part/usr/${binary#*/}
  [ -f "$file" ] || continue
  shown=${binary##*/}
  sections=$(readelf -S -W "$file")
  ! grep -Eq '\.(debug_info|symtab) ' <<<"$sections" || fail "$shown is not stripped"
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: *//p')
  debug=$work/$part-symbols/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ -n "$id" ] && [ -f "$debug" ]; then
    readelf -S -W "$debug" 2>/dev/null | grep -q '\.debug_info ' || fail "the symbols of $shown hold no debug information"
  else
    fail "${name[$part]}-dbgsym holds no symbols for $shown (build id '$id')"
  fi
  dynamic=$(readelf -d "$file")
  grep -q 'BIND_NOW' <<<"$dynamic" && grep -q 'Flags: NOW' <<<"$dynamic" || fail "$shown is not linked with BIND_NOW"
  readelf -l -W "$file" | grep -q GNU_RELRO || fail "$shown has no RELRO segment"
  if [ "$part" = runtime ] || [ "$part" = demo ]; then
    grep -q 'Flags: .*PIE' <<<"$dynamic" || fail "$shown is not a position-independent executable"
  fi
  imports=$(nm -D --undefined-only "$file")
  grep -q '__stack_chk_fail' <<<"$imports" || fail "$shown has no stack protector"
  # Fortified calls show in the programs and the library; the Python module is built with the
  # same flags, but none of its calls needs a check.
  if [ "$size_limit" -gt 0 ] && [ "$part" != python ]; then
    grep -Eq '__[a-z0-9_]+_chk(@|$)' <<<"$imports" || fail "$shown uses no fortified function"
  fi
done

# The man pages render without a warning, as man shows them and under groff's strictest checks.
for page in runtime/grisp demo/grisp-demo; do
  file=$work/${page%/*}/usr/share/man/man1/${page#*/}.1.gz
  page=${page#*/}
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
mime=$work/demo/usr/share/mime/packages/grisp.xml
if [ -f "$mime" ]; then
  ! grep -q '<magic' "$mime" || fail "the VOX MIME type declares magic"
  mkdir -p "$work/mime/packages" && cp "$mime" "$work/mime/packages/"
  update-mime-database "$work/mime" 2>"$work/mime.log" || fail "update-mime-database: $(cat "$work/mime.log")"
  for glob in x-vox:vox x-ulaw:ul x-ulaw:ulaw x-alaw:alaw x-sln:sln; do
    grep -qx "audio/${glob%%:*}:\\*\\.${glob#*:}" "$work/mime/globs" 2>/dev/null ||
      fail "the MIME database has no *.${glob#*:} glob for audio/${glob%%:*}"
  done
fi
entry=$work/demo/usr/share/applications/grisp-demo.desktop
for type in x-vox x-ulaw x-alaw x-sln x-gsm; do
  grep -Eq "^MimeType=(.*;)?audio/$type;" "$entry" || fail "the desktop entry does not offer audio/$type: $(grep MimeType "$entry")"
done
desktop-file-validate "$entry" || fail "the desktop entry does not validate"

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
! needed libexec/grisp/grisp-sound | grep -Eq '^libQt6(Gui|Widgets|OpenGL|Multimedia)' || fail "grisp-sound links more of Qt than Core: $(needed libexec/grisp/grisp-sound)"
grep -qx 'Icon=grisp-demo' "$work/demo/usr/share/applications/grisp-demo.desktop" ||
  fail "the desktop entry does not name the icon grisp-demo"

# The CMake package is relocatable: found where grisp-dev and libgrisp0 were unpacked together.
# Its targets give include/ alone, so a consumer writes <grisp/Adpcm.h> and the bare "Adpcm.h"
# is not found.
dpkg-deb -x "${deb[dev]}" "$work/installed"
dpkg-deb -x "${deb[library]}" "$work/installed"
mkdir -p "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(find_grisp LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Grisp REQUIRED)
foreach(target Grisp::codec Grisp::EnhWave Grisp::grisp Grisp::libgrisp)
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
if cmake -S "$work/consumer" -B "$work/find" -G Ninja -DCMAKE_PREFIX_PATH="$work/installed/usr" "${extra[@]}" >"$work/find.log" 2>&1; then
  grep -q "codec includes: $work/installed/usr/include\$" "$work/find.log" ||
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
