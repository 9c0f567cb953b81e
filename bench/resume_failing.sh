#!/usr/bin/env bash
# sohc_batch over a list of directories that all fail (each holds a data
# directory but no dataset: "ncopen: ... No such file or directory"), fresh
# with --summary, then resumed from that summary with --resume: the wall
# time, the CPU time (user + system) and the peak memory of each, from
# /usr/bin/time, and the reader programs each started (the tests' build of
# the reader notes each start). A resumed batch keeps nothing of a failed
# directory and runs it again: it should cost what a fresh run costs.
#   bash bench/resume_failing.sh [DIRECTORIES]    (default 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" time
directories=${1:-100000}

cmake --preset development >/dev/null
cmake --build --preset development -j"$(nproc)" --target sohc_batch_seams >/dev/null
batch=$(realpath build/development/tests/seams/sohc_batch)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for ((k = 0; k < directories; ++k)); do echo "d$k"; done >list.txt
xargs -a list.txt -n 1000 sh -c 'for d; do mkdir -p "$d/data"; done' sh

measure() {  # what, options...
  local what=$1
  shift
  rm -f starts
  /usr/bin/time -f "%e %U %S %M" -o times env SOHC_TEST_READER_STARTS="$work/starts" \
    "$batch" -j 1 --summary summary.csv --from list.txt "$@" >/dev/null 2>batch.log || true
  # The last line: before it, /usr/bin/time says the batch's status.
  read -r elapsed user system peak < <(tail -n 1 times)
  printf '  %-8s %8.1f s wall, %8.1f s CPU, %7d KiB peak, %d reader starts (%s)\n' \
    "$what" "$elapsed" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "$peak" \
    "$(wc -l <starts)" "$(tail -n 1 batch.log)"
}
echo "sohc_batch -j 1 over $directories failing directories:"
measure fresh
measure resumed --resume
