#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 exactly as the README says,
# and runs it there. The fresh system is a minimal one made with debootstrap
# (--variant=minbase bookworm, from the Debian mirror this machine's apt
# sources name, read here at run time); in it, after `apt-get update`, the
# package goes in with `apt-get install ./sohc-stats_*.deb`, which must pull
# in every library the programs need. Then sohc_stats and sohc_quicklook run
# in a directory holding a netCDF-4 dataset, and sohc_batch (with --quicklook
# and --summary) over a list of three directories: a classic dataset, a
# 64-bit-data one and none. Passes when everything they write there, their
# exit statuses and their messages are byte for byte what the build tree's
# programs give on a copy of the same directories outside (the batch's
# closing line but for its time), and `apt-get remove sohc-stats` leaves none
# of the package's files and directories.
#
# The bootstrapped base is kept as a tar archive in /var/cache/sohc-stats-tests/
# (or SOHC_TEST_CACHE; scripts/fresh_debian.sh), where a machine keeps data
# that can be made again; every run unpacks a new copy of it. Delete the
# archive to bootstrap anew.
#
# Needs root (debootstrap, chroot, mounts) and a private mount namespace;
# skipped with a line saying which was refused where one is (not root, a
# chroot whose root is no mount point, a container), and when the mirror
# cannot be reached. The only mount, procfs for the
# chroot (the programs find their reader through /proc/self/exe), is made in
# a private mount and PID namespace and ends with it; the copy is removed
# only when nothing is mounted under it.
#   tests/install/run_fresh_install.sh BUILD_DIR [PACKAGE]
# BUILD_DIR: a built tree of the project (its make_sample_dataset writes the
# datasets, its programs give the expected bytes); PACKAGE: the .deb, by
# default the one scripts/check_package.sh builds in build/package/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)
build=$(realpath "${1:?usage: run_fresh_install.sh BUILD_DIR [PACKAGE]}")
started=$SECONDS

skip() {
  echo "run_fresh_install: skipped: $*" >&2
  exit 0
}
fail() {
  echo "run_fresh_install: $*" >&2
  exit 1
}
step() {  # what is being done, with the seconds since the start
  echo "run_fresh_install: [$((SECONDS - started)) s] $*"
}

[ "$(id -u)" -eq 0 ] || skip "debootstrap, chroot and mounts need root"
(. /etc/os-release && [ "${VERSION_CODENAME:-}" = bookworm ]) ||
  skip "the package is built on $(. /etc/os-release && echo "$PRETTY_NAME"), not Debian 12"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"

if [ $# -ge 2 ]; then
  package=$(realpath "$2")
else
  shopt -s nullglob
  packages=("$source"/build/package/sohc-stats_*.deb)
  shopt -u nullglob
  [ ${#packages[@]} -eq 1 ] ||
    fail "expected one package in build/package/ (scripts/check_package.sh builds it), found ${#packages[@]}"
  package=${packages[0]}
fi
[ -f "$package" ] || fail "no package $package"

source scripts/fresh_debian.sh
source scripts/mount_namespace.sh
if refused=$(private_mount_namespace_refused); then
  skip "a private mount namespace is refused here ($refused): the package is not installed on a fresh Debian 12"
fi

work=$(mktemp -d /var/tmp/sohc-fresh-install.XXXXXX)
cleanup() {
  # Every mount was made in a namespace that has ended; never remove a tree
  # with something still mounted in it.
  if mounted_under "$work"; then
    echo "run_fresh_install: something is still mounted under $work; left in place" >&2
    return
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# 1. A fresh Debian 12, from the mirror in this machine's apt sources.
root=$work/root
mkdir "$root"
fresh_debian12 "$root" "$work"
mkdir -p "$root/tmp/package"
cp "$package" "$root/tmp/package/"
chmod 644 "$root/tmp/package/"*.deb
cp tests/install/in_fresh_system.sh tests/install/program_runs.sh "$root/root/"
step "a fresh copy of the base in $root"

# What the package holds: its files, and its directories that the base
# system lacks (which removing it must take away again).
dpkg-deb -c "$package" >"$work/listing"
awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' "$work/listing" >"$work/files"
[ -s "$work/files" ] || fail "the package holds no file"
awk '$1 ~ /^d/ { sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $6 }' "$work/listing" |
  while read -r path; do
    [ -e "$root$path" ] || echo "$path"
  done >"$work/own_directories"
[ -s "$work/own_directories" ] || fail "the package has no directory of its own"

# 2. The datasets, in the same places outside and inside.
outside=$work/outside
mkdir -p "$outside/single/data" "$outside/batch/run 01/data" "$outside/batch/run 02/data" \
  "$outside/batch/run 03/data"
"$build/make_sample_dataset" --format netcdf4 "$outside/single/sohc_all.nc"
"$build/make_sample_dataset" --format classic "$outside/batch/run 01/sohc_all.nc"
"$build/make_sample_dataset" --format cdf5 "$outside/batch/run 02/sohc_all.nc"
printf 'run 01\nrun 02\nrun 03\n' >"$outside/batch/directories.txt"
# -a keeps the datasets' times of change, which the summary shows.
cp -a "$outside" "$root/root/work"

# 3. The build tree's programs outside.
mkdir "$work/log"
source tests/install/program_runs.sh
(cd "$outside" && run_programs "$build/" "$work/log")

# 4. Inside: update, install, the programs, remove. env -i: a root shell of
#    the fresh system, with none of this machine's environment.
step "apt-get update, apt-get install ./$(basename "$package"), the programs, apt-get remove"
status=0
unshare --mount --pid --fork --kill-child --propagation private -- /bin/bash -c '
  set -e
  mount -t proc proc "$1/proc"
  exec chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    /bin/bash /root/in_fresh_system.sh
' unshare-chroot "$root" || status=$?
[ "$status" -eq 0 ] || fail "the steps in the fresh system ended with status $status"
step "done in the fresh system: $(cat "$root/root/log/installed")"

# 5. The same statuses, messages and files, byte for byte.
inside_log=$root/root/log
for program in stats quicklook batch; do
  for stream in status out; do
    cmp -s "$work/log/$program.$stream" "$inside_log/$program.$stream" ||
      fail "sohc_$program: $stream differs: outside $(head -c 200 "$work/log/$program.$stream"), inside $(head -c 200 "$inside_log/$program.$stream"); its standard error inside:
$(head -n 5 "$inside_log/$program.err")"
  done
done
for program in stats quicklook; do
  cmp -s "$work/log/$program.err" "$inside_log/$program.err" ||
    fail "sohc_$program: standard error differs: outside:
$(cat "$work/log/$program.err")
inside:
$(cat "$inside_log/$program.err")"
done
without_time() { sed '$ s/, [0-9.]* s$/, (time) s/' "$1"; }
[ "$(without_time "$work/log/batch.err")" = "$(without_time "$inside_log/batch.err")" ] ||
  fail "sohc_batch: standard error differs: outside:
$(cat "$work/log/batch.err")
inside:
$(cat "$inside_log/batch.err")"
[ "$(cat "$work/log/stats.status")" = 0 ] || fail "the build tree's sohc_stats failed"
[ "$(cat "$work/log/quicklook.status")" = 0 ] || fail "the build tree's sohc_quicklook failed"
[ "$(cat "$work/log/batch.status")" = 1 ] || fail "sohc_batch did not report run 03's failure"
# The summaries' stamps name each tree's own files (their inodes and times
# of change differ between the copies): left out of the comparison.
for tree in "$outside" "$root/root/work"; do
  sed -E -i 's/,[0-9]+:[0-9]+:[0-9]+:-?[0-9]+\.[0-9]{9}:-?[0-9]+\.[0-9]{9}(;[0-9]+:[0-9]+:[0-9]+:-?[0-9]+\.[0-9]{9}:-?[0-9]+\.[0-9]{9})*,/,(stamps),/' \
    "$tree/batch/summary.csv"
done
diff -r --no-dereference "$outside" "$root/root/work" >"$work/diff" ||
  fail "the installed programs wrote other files or bytes than the build tree's:
$(head -n 20 "$work/diff")"
for file in single/fort.91 single/sohc_all_quicklook.png "batch/run 02/fort.94" \
  "batch/run 01/sohc_all_quicklook.png" batch/summary.csv; do
  [ -s "$outside/$file" ] || fail "$file was not written"
done

# 6. Removed: none of the package's files, nor its own directories, is left.
while read -r path; do
  if [ -e "$root$path" ] || [ -L "$root$path" ]; then fail "apt-get remove left $path"; fi
done <"$work/files"
while read -r path; do
  if [ -e "$root$path" ]; then fail "apt-get remove left the directory $path"; fi
done <"$work/own_directories"
[ "$(cat "$root/root/log/removed")" = "not installed" ] ||
  fail "dpkg still knows sohc-stats after apt-get remove: $(cat "$root/root/log/removed")"

step "passed: installed on a fresh Debian 12 as the README says, the three programs wrote" \
  "exactly what the build tree's write, and apt-get remove left none of the package's files"
