#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb with a small window
# manager, so that tests can run side by side and full screen really happens,
# and with a scratch home and scratch XDG directories, so that nothing the
# command runs writes under the user's own.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# -noreset: the server would otherwise reset when its last client leaves (the
# probe below), and a window manager connecting at that moment fails.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 400); do
  grep -q . "$tmp/display" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q . "$tmp/display"; then
  echo "with-display: Xvfb did not start within 20 s" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n 1 "$tmp/display")"
# What runs here keeps its configuration, data and caches to itself, never
# the user's: WebKit and GTK write under HOME and the XDG directories.
export HINTOR_TEST_HOME="$tmp/home"
export HOME="$HINTOR_TEST_HOME"
export XDG_CONFIG_HOME="$HINTOR_TEST_HOME/config" XDG_CACHE_HOME="$HINTOR_TEST_HOME/cache"
export XDG_DATA_HOME="$HINTOR_TEST_HOME/data" XDG_STATE_HOME="$HINTOR_TEST_HOME/state"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"

wm=
if [ "${HINTOR_TEST_NO_WM:-0}" != 1 ]; then
  if ! command -v openbox >/dev/null; then
    echo "with-display: openbox is not installed (scripts/install-deps.sh installs it)" >&2
    kill "$xvfb" 2>/dev/null
    exit 1
  fi
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm=$!
  # Wait until the window manager has taken the screen; tests of maximised
  # and full-screen windows mean nothing without it.
  up=0
  for _ in $(seq 600); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      up=1
      break
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  if [ $up != 1 ]; then
    echo "with-display: the window manager did not take the screen within 30 s" >&2
    cat "$tmp/wm.log" >&2
    kill "$wm" "$xvfb" 2>/dev/null
    exit 1
  fi
fi

# A test that needs a session bus (the accessibility bus is found through
# it) gets one of its own.
run() {
  if [ "${HINTOR_TEST_SESSION_BUS:-0}" = 1 ]; then
    dbus-run-session -- "$@"
  else
    "$@"
  fi
}
# scripts/test.sh reads each test's whole output again to judge its reports.
if [ -n "${HINTOR_TEST_LOG_DIR:-}" ]; then
  log="$HINTOR_TEST_LOG_DIR/$(basename "$1").log"
  run "$@" >"$log" 2>&1
  status=$?
  cat "$log"
else
  run "$@"
  status=$?
fi
if [ -n "$wm" ] && ! kill -0 "$wm" 2>/dev/null; then
  echo "with-display: the window manager died while the command ran" >&2
  cat "$tmp/wm.log" >&2
  [ $status -eq 0 ] && status=1
fi
[ -n "$wm" ] && kill "$wm" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait 2>/dev/null
exit $status
