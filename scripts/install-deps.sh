#!/usr/bin/env bash
# Installs what building, running and testing hintor needs on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.0-dev
  libxml2-dev libjson-glib-dev libxapian-dev mandoc zstd xz-utils bzip2
  libbz2-dev liblzma-dev libzstd-dev
  gettext groff desktop-file-utils locales
  googletest libgtest-dev
  xvfb xauth x11-utils openbox xdotool
  poppler-utils dbus-daemon at-spi2-core libatspi2.0-dev
  clang libclang-rt-14-dev
)
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The translation tests run the program under a French locale.
if ! locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8'; then
  $sudo sed -i 's/^# *\(fr_FR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo locale-gen >/dev/null
fi
