#!/usr/bin/env bash
# Runs the test command as a new user's first run on a fresh Debian 12
# machine: in a minimal root made by debootstrap, with nothing installed by
# hand, from a clean clone of this checkout's HEAD, in a private mount and
# process namespace (nothing of it stays behind but the root's directory).
#
#   scripts/fresh-root.sh [-k] [DIR] [-- TEST-ARGS...]
#
# As root. DIR defaults to a new directory under /var/tmp; -k keeps it (and
# a DIR given is reused as it stands, so that a second run starts warm).
set -euo pipefail
cd "$(dirname "$0")/.."
keep=0
if [ "${1:-}" = -k ]; then
  keep=1
  shift
fi
root=
if [ $# -gt 0 ] && [ "$1" != -- ]; then
  root=$1
  shift
fi
[ "${1:-}" = -- ] && shift
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root.sh: run as root (debootstrap, chroot and mount namespaces need it)" >&2
  exit 2
fi
command -v debootstrap >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
if [ -z "$root" ]; then
  root=$(mktemp -d /var/tmp/hintor-fresh-root-XXXXXX)
  [ $keep -eq 1 ] || trap 'rm -rf --one-file-system "$root"' EXIT
fi
if [ ! -x "$root/bin/bash" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
rm -rf "$root/src"
git clone -q --no-hardlinks "$PWD" "$root/src"

# A private mount and process namespace: /proc, /dev and a scratch /tmp for
# the root, gone with the namespace whatever the tests leave running.
unshare --mount --pid --fork --mount-proc bash -euo pipefail -c '
  root=$1
  shift
  mount --make-rprivate /
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount --rbind /sys "$root/sys"
  exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=dumb bash -c "cd /src && scripts/test.sh \"\$@\"" test.sh "$@"
' fresh-root "$root" "$@"
