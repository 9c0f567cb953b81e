#!/usr/bin/env bash
# Runs the test command (.ci/run) in a fresh Debian 12 chroot, as on a
# machine whose tests run in one: a minimal system made with debootstrap
# from the mirror in this machine's apt sources (scripts/fresh_debian.sh),
# a fresh clone of this repository's HEAD in it, and /proc, /sys and /dev
# mounted as a chroot's are. The chroot's root is no mount point, so the
# checks that need a private mount namespace of their own are refused there
# and say so; everything else runs as it does here. The test command
# installs the packages it needs inside, as on a fresh machine.
#
# Not part of the test command (it runs the whole test command again):
# run it by hand, as root, before changing what a check needs from the
# platform. The mounts are made in a private mount and PID namespace and
# end with it; the chroot is removed afterwards unless KEEP=1.
#   scripts/run_tests_in_chroot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
started=$SECONDS

step() { echo "run_tests_in_chroot: [$((SECONDS - started)) s] $*"; }
skip() {
  echo "run_tests_in_chroot: skipped: $*" >&2
  exit 0
}
fail() {
  echo "run_tests_in_chroot: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "debootstrap, chroot and mounts need root"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"
source scripts/fresh_debian.sh

work=$(mktemp -d /var/tmp/sohc-chroot.XXXXXX)
cleanup() {
  if mounted_under "$work"; then
    echo "run_tests_in_chroot: something is still mounted under $work; left in place" >&2
  elif [ "${KEEP:-0}" = 1 ]; then
    echo "run_tests_in_chroot: the chroot is kept in $work/root" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

root=$work/root
mkdir "$root"
fresh_debian12 "$root" "$work"
# git is no part of a minimal system: the clone is made here.
git clone --quiet --no-hardlinks "$source" "$root/root/project"
step "a fresh Debian 12 in $root, this repository's HEAD cloned into /root/project"

status=0
unshare --mount --pid --fork --kill-child --propagation private -- /bin/bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --rbind /sys "$1/sys"
  mount --rbind /dev "$1/dev"
  exec chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    /bin/bash -c "cd /root/project && bash .ci/run"
' unshare-chroot "$root" || status=$?
step "the test command in the chroot ended with status $status"
exit "$status"
