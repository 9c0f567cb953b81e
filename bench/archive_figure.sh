#!/usr/bin/env bash
# sohc_quicklook --summary on the summary of 100,000 directories (400,000
# rows, about 63 MB, written by bench/write_summary.py with a drift, a step
# and 1 % failed directories): one hyperfine call alternating the PNG (the
# default), PDF and SVG figures (warm cache, 10 runs each), and the peak
# memory of each from /usr/bin/time. The target is a PNG drawn in under 1 s.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" hyperfine python3 time

source bench/sample_run_setup.sh
bench_build sohc_quicklook sohc_batch
quicklook=$(realpath "$bench_tree/sohc_quicklook")
directories=${1:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The header as this build's batch writes it (of a directory it cannot
# enter), so that the rows follow its columns.
header=$("$bench_tree/sohc_batch" --summary - "$work/none" 2>/dev/null | head -n 1 || true)
python3 bench/write_summary.py "$directories" "$work/summary.csv" "$header"
cd "$work"

commands=()
for _ in $(seq 5); do
  commands+=(-n png "$quicklook --summary summary.csv"
    -n pdf "$quicklook --summary summary.csv -o summary.pdf"
    -n svg "$quicklook --summary summary.csv -o summary.svg")
done
hyperfine -N --warmup 2 --runs 2 --style none --export-json times.json "${commands[@]}" \
  >/dev/null 2>&1

echo "sohc_quicklook --summary, $directories directories ($(wc -c <summary.csv) bytes):"
for format in png pdf svg; do
  output=summary.$format
  peak=$(/usr/bin/time -f %M "$quicklook" --summary summary.csv -o "$output" 2>&1 >/dev/null)
  python3 - "$format" "$peak" "$(wc -c <"$output")" <<'PY'
import json, statistics, sys
name, peak, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times = [t for r in json.load(open("times.json"))["results"] if r["command"] == name
         for t in r["times"]]
target = "   (target < 1000 ms)" if name == "png" else ""
print(f"  {name}: median {statistics.median(times) * 1000:7.1f} ms of {len(times)} runs, "
      f"peak {peak / 1024:6.1f} MiB, {size / 1e6:5.2f} MB{target}")
PY
done
