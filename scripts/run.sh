#!/usr/bin/env bash
# Installs what is needed, builds and installs hintor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
# Help > Contents and the Manual tab read the installed manual page.
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo cmake --install build
exec build/hintor "$@"
