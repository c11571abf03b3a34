#!/bin/sh
# The window's title as the window manager reads it under X11: exactly "Grisp Demo..", with
# nothing appended by Qt. Usage: window-title.sh GRISP_DEMO
set -eu
demo=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xprop >/dev/null 2>&1 || { echo "xprop missing: skipped"; exit 77; }

titles=$(timeout 60 xvfb-run -a sh -c '
  QT_QPA_PLATFORM=xcb "$1" & pid=$!
  id=
  for _ in $(seq 1 200); do
    id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Grisp Demo/ { print \$1; exit }")
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] && xprop -id "$id" _NET_WM_NAME WM_NAME
  kill "$pid"
' sh "$demo")
echo "$titles"
[ "$(echo "$titles" | grep -c '= "Grisp Demo.."$')" -eq 2 ]
