#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds tests/package/consumer on it the way
# another project would, with `pkg-config --cflags --libs grisp` alone: the program must load
# libgrisp.so.0 from the prefix, convert VOX to WAV and WAV to VOX byte for byte as the command
# line does (files made by sox, one resampled), guess as it does, and report a missing file as a
# failure. The same program linked statically with `pkg-config --static` converts the same.
# Every installed header of the Qt-free parts compiles on its own names alone
# (GRISP_NO_GLOBAL_NAMES), beside a program's global names of the old spellings.
# usage: pkg-config-consumer.sh BUILD_DIR SOURCE_DIR VERSION PROJECT_DIR
set -euo pipefail
build=$(realpath "$1")
source=$2
version=$3
project=$4
grisp=$build/cli/grisp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name grisp.pc -path '*/pkgconfig/*')
[ -n "$pc" ] || { echo "no grisp.pc under the prefix" >&2; exit 1; }
export PKG_CONFIG_PATH=${pc%/grisp.pc}
[ "$(pkg-config --modversion grisp)" = "$version" ] || fail "grisp.pc says version $(pkg-config --modversion grisp)"
libdir=$(pkg-config --variable=libdir grisp)
[[ $libdir == "$work/prefix/"* ]] || fail "grisp.pc's libdir $libdir is not in the prefix installed to"
[[ " $(pkg-config --static --libs grisp) " == *" -lgsm "* ]] || fail "pkg-config --static names no -lgsm: $(pkg-config --static --libs grisp)"

# shellcheck disable=SC2046 # pkg-config's output is a list of flags
c++ -std=c++20 -O1 -o "$work/consumer" "$source/main.cpp" $(pkg-config --cflags --libs grisp) -Wl,-rpath,"$libdir" ||
  { echo "the consumer does not build with pkg-config --cflags --libs grisp" >&2; exit 1; }
# shellcheck disable=SC2046
c++ -std=c++20 -O1 -o "$work/consumer-static" "$source/main.cpp" $(pkg-config --cflags grisp) "$libdir/libgrisp.a" \
  $(pkg-config --static --libs grisp | sed 's/ -lgrisp\b//; s/^-lgrisp\b//') ||
  fail "the consumer does not link libgrisp.a with pkg-config --static"

{
  echo '#define GRISP_NO_GLOBAL_NAMES'
  for header in "$project"/{codec,platform/files,grisp/core,libgrisp}/*.h; do
    [ -f "$work/prefix/include/grisp/${header##*/}" ] && echo "#include <grisp/${header##*/}>"
  done
  echo 'struct ByteFile {}; struct EInOutError {}; struct OutputFile {}; struct AdpcmState {};'
  echo 'int DecodeBlock, EncodeBlock, StepTable, UsableProcessors, GsmDecoder, DecodeMuLaw;'
} >"$work/headers.cpp"
# shellcheck disable=SC2046
c++ -std=c++20 -fsyntax-only $(pkg-config --cflags grisp) "$work/headers.cpp" 2>"$work/headers.log" ||
  fail "the installed headers do not compile with GRISP_NO_GLOBAL_NAMES: $(head -20 "$work/headers.log")"

needed=$(readelf -d "$work/consumer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qx 'libgrisp.so.0' <<<"$needed" || fail "the consumer does not link libgrisp.so.0: $needed"
loaded=$(ldd "$work/consumer" | sed -n 's/.*libgrisp\.so\.0 => \([^ ]*\).*/\1/p')
[ "$(realpath "$loaded")" = "$(realpath "$libdir/libgrisp.so.0")" ] || fail "the consumer loads libgrisp.so.0 from '$loaded'"
[ "$("$work/consumer" version)" = "$version" ] || fail "the loaded library says version $("$work/consumer" version)"
if [ -x "$work/consumer-static" ]; then
  ! readelf -d "$work/consumer-static" | grep -q 'libgrisp' || fail "the static consumer still links libgrisp.so"
fi

# Inputs as other tools write them: an ADPCM VOX from sox, a 16-bit WAV at 8000 per second, a
# stereo one at 44.1 kHz (resampled to 8000), and 8-bit PCM.
cd "$work"
sox -n -r 8000 -c 1 -b 16 speech.wav synth 2 sine 300-900 vol 0.5
sox speech.wav -t vox tone.vox
sox -n -r 44100 -c 2 -b 16 wide.wav synth 1 sine 440 vol 0.3
sox speech.wav -b 8 -e unsigned -t raw pcm.vox

for program in consumer consumer-static; do
  [ -x "$work/$program" ] || continue
  for vox in tone.vox pcm.vox; do
    "$grisp" vox2wav "$vox" -o "expected-${vox%.vox}.wav" || fail "grisp vox2wav $vox"
    "./$program" vox2wav "$vox" "$program-${vox%.vox}.wav" || fail "$program vox2wav $vox"
    cmp -s "expected-${vox%.vox}.wav" "$program-${vox%.vox}.wav" || fail "$program vox2wav $vox differs from grisp's"
    [ "$("./$program" classify "$vox" 2>&1 | sed "s|^|$vox: |")" = "$("$grisp" classify "$vox" 2>&1)" ] ||
      fail "$program guesses $vox as $("./$program" classify "$vox" 2>&1), grisp as $("$grisp" classify "$vox" 2>&1)"
  done
  for wav in speech.wav wide.wav; do
    "$grisp" wav2vox "$wav" -o "expected-${wav%.wav}.vox" || fail "grisp wav2vox $wav"
    "./$program" wav2vox "$wav" "$program-${wav%.wav}.vox" || fail "$program wav2vox $wav"
    [ -s "$program-${wav%.wav}.vox" ] && cmp -s "expected-${wav%.wav}.vox" "$program-${wav%.wav}.vox" ||
      fail "$program wav2vox $wav differs from grisp's"
  done
  if "./$program" vox2wav missing.vox missing.wav 2>"$program-missing.txt"; then
    fail "$program converted a missing file"
  fi
  [ "$(cat "$program-missing.txt")" = "consumer: missing.vox: File not found" ] ||
    fail "$program on a missing file: $(cat "$program-missing.txt")"
  [ ! -e missing.wav ] || fail "$program left missing.wav behind"
done

[ "$failures" -eq 0 ]
