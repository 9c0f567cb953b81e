#!/bin/bash
# Run by tests/install/run_fresh_install.sh as root in the fresh Debian 12,
# which holds the package in /tmp/package/ and the test's directories in
# /root/work/: the README's install step, the three programs as installed,
# then apt-get remove. What happened goes to /root/log/.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
log=/root/log
mkdir -p "$log"
fail() {
  echo "run_fresh_install: in the fresh system: $*" >&2
  exit 1
}
apt_step() {  # log name, apt-get arguments...
  local name=$1
  shift
  apt-get "$@" >"$log/$name.log" 2>&1 || {
    tail -n 30 "$log/$name.log" >&2
    fail "apt-get $* failed"
  }
}

apt_step update update
cd /tmp/package
apt_step install install -y ./sohc-stats_*.deb
for program in sohc_stats sohc_quicklook sohc_batch; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
grep -o '[0-9]* newly installed' "$log/install.log" >"$log/installed" || echo "?" >"$log/installed"

source /root/program_runs.sh
cd /root/work
run_programs "" "$log"

apt_step remove remove -y sohc-stats
status=$(dpkg-query -W -f='${db:Status-Abbrev}' sohc-stats 2>/dev/null || true)
case $status in
  "" | "un "*) echo "not installed" >"$log/removed" ;;
  *) echo "$status" >"$log/removed" ;;
esac
