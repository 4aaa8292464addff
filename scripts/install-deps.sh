#!/usr/bin/env bash
# Installs what building, running and testing hintor needs on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.0-dev
  gettext groff desktop-file-utils
  googletest libgtest-dev
  xvfb xauth x11-utils openbox xdotool
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
