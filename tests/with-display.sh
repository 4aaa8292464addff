#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb with a small window
# manager, so that tests can run side by side and full screen really happens,
# and with scratch configuration and cache directories.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  grep -q . "$tmp/display" 2>/dev/null && break
  sleep 0.05
done
if ! grep -q . "$tmp/display"; then
  echo "with-display: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n 1 "$tmp/display")"
# What runs here keeps its configuration and caches to itself, never the user's.
export HINTOR_TEST_HOME="$tmp/home"
export XDG_CONFIG_HOME="$HINTOR_TEST_HOME/config" XDG_CACHE_HOME="$HINTOR_TEST_HOME/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

wm=
if [ "${HINTOR_TEST_NO_WM:-0}" != 1 ] && command -v openbox >/dev/null; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm=$!
  # Wait until the window manager has taken the screen.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

# A test that needs a session bus (the accessibility bus is found through
# it) gets one of its own.
if [ "${HINTOR_TEST_SESSION_BUS:-0}" = 1 ]; then
  dbus-run-session -- "$@"
else
  "$@"
fi
status=$?
[ -n "$wm" ] && kill "$wm" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait 2>/dev/null
exit $status
