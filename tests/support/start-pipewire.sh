#!/usr/bin/env bash
# Starts the private PipeWire server of the sound tests in DIR (default: ./pipewire): pipewire,
# wireplumber (the session manager that links streams to devices) and pipewire-pulse (the
# PulseAudio service the programs and pactl talk to), as a Debian desktop runs them.
#
# Everything lives in DIR: the runtime folder (XDG_RUNTIME_DIR, with the PipeWire socket and the
# PulseAudio socket runtime/pulse/native), a D-Bus session bus of its own (runtime/bus), the
# configuration the three read (config/, written here: no user, system or desktop session
# configuration is read, and no sound hardware is touched), state, logs and the FIFOs. It needs
# no systemd and runs as root (CI), which PipeWire allows.
#
# It offers the devices of the PulseAudio test server (start-pulse.sh), found by the same names
# (the description of each is its name):
#   grisp_sink     a null sink, the default sink.
#   grisp_mic      the sink's monitor as 8000 Hz mono u8, the default source.
#   grisp_pipe     a source fed from the FIFO DIR/pipe, 8000 Hz mono u8. Unlike PulseAudio's it
#                  runs on the graph's clock: it reads the FIFO only while something records
#                  from it, a cycle's worth each cycle, and pads what the FIFO cannot fill with
#                  silence (0x80).
#   grisp_pipe2    a second source of the same kind on DIR/pipe2.
# How each behaves (latency, pacing, when a capture starts delivering) is in SOUND-SERVER.md.
#
# The pids are in DIR/pids (all processes, the server first) and DIR/pid (pipewire-pulse, whose
# socket the programs use). Starting again in the same DIR first stops what runs there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$(mkdir -p "${1:-pipewire}" && cd "${1:-pipewire}" && pwd)
"$here/stop-pipewire.sh" "$dir"

rm -rf "$dir/runtime" "$dir/state" "$dir/config" "$dir/pipe" "$dir/pipe2"
mkdir -p "$dir/runtime/pulse" "$dir/state" "$dir/config/pipewire" "$dir/config/wireplumber"
chmod 700 "$dir/runtime" "$dir/state"
: >"$dir/pids"

# Only the programs started here see this environment; the tests get theirs from CMake.
export XDG_RUNTIME_DIR="$dir/runtime"
export PIPEWIRE_RUNTIME_DIR="$dir/runtime"
export XDG_CONFIG_HOME="$dir/config"
export XDG_STATE_HOME="$dir/state"
export XDG_DATA_HOME="$dir/state"
export HOME="$dir/state"
export PIPEWIRE_CONFIG_DIR="$dir/config/pipewire"
export WIREPLUMBER_CONFIG_DIR="$dir/config/wireplumber"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/runtime/no-system-bus"
export PULSE_SERVER="unix:$dir/runtime/pulse/native"
export PULSE_RUNTIME_PATH="$dir/runtime/pulse"
export PULSE_STATE_PATH="$dir/state"
export PULSE_COOKIE="$dir/state/cookie"
unset DISPLAY WAYLAND_DISPLAY PIPEWIRE_REMOTE JACK_DEFAULT_SERVER

fail() {
  echo "$1" >&2
  for log in "$dir"/*.log; do
    echo "--- $log" >&2
    tail -n 40 "$log" >&2
  done
  "$here/stop-pipewire.sh" "$dir"
  exit 1
}

# Starts a program in the background with its output in DIR/NAME.log and notes its pid.
launch() {
  local name=$1
  shift
  "$@" >"$dir/$name.log" 2>&1 </dev/null &
  echo $! >>"$dir/pids"
  echo $! >"$dir/$name.pid"
}

# A session bus with no service activation, so nothing from the system is started on demand.
cat >"$dir/config/dbus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML

# The server: the graph with a dummy driver (no sound hardware), no realtime module (it would ask
# RTKit on the system bus). The graph runs at 8000 Hz, the rate of the test sources, so what a
# pipe source delivers reaches an 8000 Hz stream unresampled, byte for byte; its cycle (quantum)
# of 160 samples is 20 ms, up to 320 (40 ms) when streams ask for more latency, about what a
# desktop's 1024 (up to 2048) at 48 kHz is.
cat >"$dir/config/pipewire/pipewire.conf" <<'CONF'
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    link.max-buffers = 16
    default.clock.rate = 8000
    default.clock.allowed-rates = [ 8000 ]
    default.clock.quantum = 160
    default.clock.min-quantum = 16
    default.clock.max-quantum = 320
    log.level = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            node.group      = pipewire.dummy
            priority.driver = 20000
        }
    }
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Freewheel-Driver
            priority.driver = 19000
            node.group      = pipewire.freewheel
            node.freewheel  = true
        }
    }
]
CONF

# The PulseAudio service on DIR/runtime/pulse/native. No module-always-sink: the test sink is
# loaded below.
cat >"$dir/config/pipewire/pipewire-pulse.conf" <<'CONF'
context.properties = {
    log.level = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
        args = {
            server.address = [ "unix:native" ]
        }
    }
]
CONF

# The session manager: Debian's default scripts (linking, defaults, access), without the device
# monitors (ALSA, V4L2, libcamera, Bluetooth).
cp -r /usr/share/wireplumber/main.lua.d /usr/share/wireplumber/policy.lua.d "$dir/config/wireplumber/"
cat >"$dir/config/wireplumber/main.lua.d/51-grisp-no-hardware.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
cat >"$dir/config/wireplumber/wireplumber.conf" <<'CONF'
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
CONF

launch dbus dbus-daemon --config-file="$dir/config/dbus.conf" --nofork --nopidfile
for _ in $(seq 1 100); do
  [[ -S "$dir/runtime/bus" ]] && break
  sleep 0.05
done
[[ -S "$dir/runtime/bus" ]] || fail "dbus-daemon did not start"

launch pipewire pipewire
for _ in $(seq 1 200); do
  [[ -S "$dir/runtime/pipewire-0" ]] && break
  kill -0 "$(cat "$dir/pipewire.pid")" 2>/dev/null || fail "pipewire exited"
  sleep 0.05
done
[[ -S "$dir/runtime/pipewire-0" ]] || fail "pipewire did not start"
launch wireplumber wireplumber
launch pipewire-pulse pipewire-pulse
cp "$dir/pipewire-pulse.pid" "$dir/pid"

for _ in $(seq 1 200); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$(cat "$dir/pipewire-pulse.pid")" 2>/dev/null || fail "pipewire-pulse exited"
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "pipewire-pulse did not answer within 20 s"

load() {
  pactl load-module "$@" >/dev/null || fail "pactl load-module $* failed"
}
load module-null-sink sink_name=grisp_sink sink_properties=device.description=grisp_sink
load module-remap-source source_name=grisp_mic master=grisp_sink.monitor format=u8 rate=8000 channels=1 \
  channel_map=mono source_properties=device.description=grisp_mic
# A pipe source NAME, 8000 Hz mono u8, fed from the FIFO DIR/FIFO.
load_pipe_source() {
  load module-pipe-source source_name="$1" file="$dir/$2" format=u8 rate=8000 channels=1 \
    source_properties=device.description="$1"
}
load_pipe_source grisp_pipe pipe
load_pipe_source grisp_pipe2 pipe2

# Defaults are set once wireplumber, which keeps them, has seen the devices.
for _ in $(seq 1 200); do
  if pactl list short sources 2>/dev/null | grep -q grisp_pipe2 \
     && pactl set-default-sink grisp_sink 2>/dev/null && pactl set-default-source grisp_mic 2>/dev/null \
     && [[ "$(pactl get-default-sink 2>/dev/null)" == grisp_sink ]] \
     && [[ "$(pactl get-default-source 2>/dev/null)" == grisp_mic ]]; then
    echo "pipewire $(cat "$dir/pipewire.pid"), pipewire-pulse $(cat "$dir/pid") on $PULSE_SERVER"
    exit 0
  fi
  for name in pipewire wireplumber pipewire-pulse; do
    kill -0 "$(cat "$dir/$name.pid")" 2>/dev/null || fail "$name exited"
  done
  sleep 0.1
done
fail "the devices did not appear within 20 s"
