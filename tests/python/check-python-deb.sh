#!/usr/bin/env bash
# Makes the python3-grisp package of the build and checks it: the stripped module where Debian's
# python3 finds it (/usr/lib/python3/dist-packages), its symbols in python3-grisp-dbgsym, the
# copyright file, changelog and the Dask example, libgrisp0, Python and numpy among its dependencies, and the
# module unpacked beside libgrisp0's library, imported by the Python it was built for (finding
# the library from its own place) and decoding as the command line does.
# usage: check-python-deb.sh BUILD_DIR VERSION PYTHON GRISP_CLI
set -euo pipefail
build=$1
version=$2
python=$3
cli=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build's packaging, held to the library and the module.
printf 'include("%s/CPackConfig.cmake")\nset(CPACK_COMPONENTS_ALL library python python_dbgsym)\n' "$build" >"$work/config.cmake"
(cd "$build" && cpack -G DEB --config "$work/config.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

package=$work/out/python3-grisp_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { echo "no python3-grisp package in: $(ls "$work/out")" >&2; exit 1; }
dpkg-deb -x "$package" "$work/root"
dpkg-deb -x "$work"/out/libgrisp0_"$version"_*.deb "$work/root"
module=$(echo "$work"/root/usr/lib/python3/dist-packages/grisp.cpython-*.so)
[ -f "$module" ] || fail "no module in usr/lib/python3/dist-packages: $(dpkg-deb -c "$package")"
for file in copyright changelog.gz; do
  [ -f "$work/root/usr/share/doc/python3-grisp/$file" ] || fail "no $file"
done
[ -x "$work/root/usr/share/doc/python3-grisp/examples/convert_archive.py" ] || fail "no Dask example"
depends=$(dpkg-deb -f "$package" Depends)
if [ -f "$module" ]; then
  sections=$(readelf -S -W "$module")
  ! grep -Eq '\.(debug_info|symtab) ' <<<"$sections" || fail "the module is not stripped"
  # Its debug information by build id, from a build that has it.
  if readelf -S -W "$build"/python/grisp.cpython-*.so | grep -q '\.debug_info '; then
    id=$(readelf -n "$module" | sed -n 's/.*Build ID: *//p')
    symbols=$(echo "$work"/out/python3-grisp-dbgsym_"$version"_*.deb)
    [ -f "$symbols" ] && dpkg-deb -c "$symbols" | grep -c "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" >/dev/null ||
      fail "no symbols package holding the module's build id $id"
  fi
  printf 'RIFF and more bytes than a guess needs to call it a WAV file' >"$work/riff.vox"
  head -c 20000 /dev/urandom >"$work/noise.vox"
  "$cli" vox2wav -b 16 -m adpcm "$work/noise.vox" "$work/noise.wav"
  PYTHONPATH=$work/root/usr/lib/python3/dist-packages "$python" - "$work" "$version" "$depends" <<'PY' ||
import pathlib, sys
work, version, depends = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
# libgrisp0 of this build, the Python the module was built for (its minor version alone), numpy.
python, minor = pathlib.Path(sys.executable).name, sys.version_info.minor
items = depends.split(", ")
for wanted in (f"libgrisp0 (= {version})", f"{python} (>= 3.{minor}~)", f"{python} (<< 3.{minor + 1})",
               f"{python}-numpy"):
    assert wanted in items, f"Depends lacks {wanted}: {depends}"
import grisp
assert pathlib.Path(grisp.__file__).parent == work / "root/usr/lib/python3/dist-packages", grisp.__file__
assert grisp.guess((work / "riff.vox").read_bytes()) == "RIFF"
samples = grisp.decode((work / "noise.vox").read_bytes(), kind="adpcm")
assert samples.tobytes() == (work / "noise.wav").read_bytes()[44:]
PY
    fail "the unpacked module"
fi
[ "$failures" -eq 0 ] || exit 1
echo "python3-grisp: $(dpkg-deb -f "$package" Installed-Size) KiB installed; Depends: $depends"
