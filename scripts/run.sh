#!/usr/bin/env bash
# Installs what is needed, builds and installs hintor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
# Help > Contents and the Manual tab read the installed manual page.
sudo=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "run.sh: built in build/; installing into /usr/local needs root (or sudo): run 'cmake --install build' as root, then build/hintor" >&2
    exit 2
  fi
  sudo=sudo
fi
$sudo cmake --install build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: built and installed; hintor is a graphical program: start it (build/hintor) in a graphical session" >&2
  exit 1
fi
exec build/hintor "$@"
