#!/usr/bin/env bash
# Starts the private PulseAudio server of the sound tests in DIR (default: ./pulse).
#
# The server has its own runtime folder, listens on a unix socket only and reads no system or user
# configuration (-n with the script below), so it never reaches a desktop session's server.
# It holds:
#   grisp_sink     a null sink, the default sink: what is played goes here.
#   grisp_mic      the default source: the sink's monitor remapped to 8000 Hz mono u8, so a test
#                  can record what was played.
#   grisp_pipe     a pipe source, 8000 Hz mono u8, fed from the FIFO DIR/pipe: it delivers exactly
#                  the bytes written to the FIFO, unpaced - for recordings with known content.
#   grisp_pipe2    a second pipe source of the same kind on DIR/pipe2.
# The description of each sink and source is its name, so a program finds it by name in a device
# list. CI runs as root: pulseaudio then warns that it is not meant to run as root and carries on,
# which is what we want here (--system would start a system-wide server).
set -euo pipefail

dir=$(mkdir -p "${1:-pulse}" && cd "${1:-pulse}" && pwd)
if [[ -f "$dir/pid" ]] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
  kill "$(cat "$dir/pid")" || true
  sleep 0.5
fi
rm -rf "$dir/runtime" "$dir/state" "$dir/pipe" "$dir/pipe2"
mkdir -p "$dir/runtime" "$dir/state"
chmod 700 "$dir/runtime" "$dir/state"

cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native
load-module module-null-sink sink_name=grisp_sink sink_properties=device.description=grisp_sink
load-module module-remap-source source_name=grisp_mic master=grisp_sink.monitor format=u8 rate=8000 channels=1 channel_map=mono source_properties=device.description=grisp_mic
load-module module-pipe-source source_name=grisp_pipe file=$dir/pipe format=u8 rate=8000 channels=1 source_properties=device.description=grisp_pipe
load-module module-pipe-source source_name=grisp_pipe2 file=$dir/pipe2 format=u8 rate=8000 channels=1 source_properties=device.description=grisp_pipe2
set-default-sink grisp_sink
set-default-source grisp_mic
PA

export PULSE_RUNTIME_PATH="$dir/runtime"
export PULSE_STATE_PATH="$dir/state"
export PULSE_SERVER="unix:$dir/runtime/native"
export PULSE_COOKIE="$dir/state/cookie"
unset DBUS_SESSION_BUS_ADDRESS

# HOME points into the folder too, so the server writes nothing into the user's home.
HOME="$dir/state" pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disallow-exit=yes --disable-shm=yes --log-target=stderr --log-level=notice \
  >"$dir/server.log" 2>&1 </dev/null &
echo $! >"$dir/pid"

# Wait until it answers (generously: a loaded CI machine is slow to start it).
for _ in $(seq 1 200); do
  if pactl info >/dev/null 2>&1 && pactl list short sources 2>/dev/null | grep -q grisp_pipe2; then
    echo "pulseaudio $(cat "$dir/pid") on $PULSE_SERVER"
    exit 0
  fi
  if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
    echo "pulseaudio exited:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "pulseaudio did not answer within 20 s:" >&2
cat "$dir/server.log" >&2
exit 1
