#!/usr/bin/env bash
# Installs what building, running and testing hintor needs on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.0-dev
  libxml2-dev libjson-glib-dev libxapian-dev mandoc zstd xz-utils bzip2
  libbz2-dev liblzma-dev libzstd-dev
  libsqlite3-dev  # SQLite FTS5, which bench_fulltext compares with Xapian
  gettext groff desktop-file-utils appstream locales
  googletest libgtest-dev
  xvfb xauth x11-utils openbox xdotool
  poppler-utils dbus-daemon at-spi2-core libatspi2.0-dev
  clang libclang-rt-14-dev
  # What the window needs at run time and Debian only recommends: the SVG
  # loader of GTK's symbolic icons, the icon themes and a font.
  librsvg2-common adwaita-icon-theme hicolor-icon-theme fonts-dejavu-core fontconfig
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
locale_missing=0
# The translation tests run the program under a French locale.
locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' || locale_missing=1

sudo=
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -eq 0 ] && [ $locale_missing -eq 0 ]; then
    exit 0
  fi
  if ! command -v sudo >/dev/null; then
    needed=("${missing[@]}")
    [ $locale_missing -eq 0 ] || needed+=("the fr_FR.UTF-8 locale")
    echo "install-deps: needs root (or sudo) to install: ${needed[*]}" >&2
    exit 2
  fi
  sudo=sudo
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $locale_missing -eq 1 ]; then
  $sudo sed -i 's/^# *\(fr_FR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo locale-gen >/dev/null
fi
# Packages' triggers can run fc-cache before a later package adds fonts to a
# directory it already scanned; a stale cache makes every program rescan its
# fonts at start. fc-cache rescans only the directories that changed.
$sudo fc-cache
