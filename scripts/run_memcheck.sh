#!/usr/bin/env bash
# The tool under valgrind memcheck on the sample dataset: one successful run
# and two failing ones (a missing variable; a dump that cannot be written).
# Each must end with its usual status and zero memcheck errors.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: run_memcheck.sh BUILD_DIR}
tool=$(realpath "$build/sohc_stats")
generator=$(realpath "$build/make_sample_dataset")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

memcheck_error=99
run_case() {  # name, expected status, directory, largest file in KiB (or unlimited)
  local status=0
  # A limit on the size of files makes a dump's writes fail, as on a full
  # disk (with SIGXFSZ ignored, a write past it fails with EFBIG).
  (cd "$3" && trap '' XFSZ && ulimit -f "${4:-unlimited}" && valgrind --quiet --error-exitcode=$memcheck_error --leak-check=full \
    --errors-for-leak-kinds=definite "$tool" 2>"$work/$1.log") || status=$?
  if [ "$status" -ne "$2" ]; then
    echo "memcheck: $1: status $status, expected $2" >&2
    cat "$work/$1.log" >&2
    exit 1
  fi
  echo "memcheck: $1: status $status as expected, no errors"
}

mkdir -p "$work/success/data" "$work/missing/data" "$work/unwritable/data"
"$generator" "$work/success/sohc_all.nc"
"$generator" --without ssha "$work/missing/sohc_all.nc"
cp "$work/success/sohc_all.nc" "$work/unwritable/"

run_case success 0 "$work/success"
run_case missing 3 "$work/missing"
run_case unwritable 2 "$work/unwritable" 1000
