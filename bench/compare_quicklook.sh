#!/usr/bin/env bash
# sohc_quicklook against a sohc_stats run on the sample dataset: one
# hyperfine call alternating sohc_stats, sohc_quicklook (PNG, the default)
# and sohc_quicklook -o figure.pdf (warm cache, 20 runs each). Prints the
# medians and the ratios; the target is a PNG run within 2x a sohc_stats run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" hyperfine python3

source bench/sample_run_setup.sh
bench_build sohc_stats sohc_quicklook
stats=$(realpath "$bench_tree/sohc_stats")
quicklook=$(realpath "$bench_tree/sohc_quicklook")
bench_sample_dir

commands=()
for _ in $(seq 10); do
  commands+=(-n stats "$stats" -n png "$quicklook" -n pdf "$quicklook -o figure.pdf")
done
hyperfine -N --warmup 3 --runs 2 --style none --export-json times.json "${commands[@]}" \
  >/dev/null 2>&1

python3 - <<'PY'
import json, statistics
runs = {}
for result in json.load(open("times.json"))["results"]:
    runs.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(times) * 1000 for name, times in runs.items()}
print(f"medians of {len(runs['stats'])} runs each (alternating):")
print(f"  sohc_stats                 {median['stats']:8.1f} ms")
print(f"  sohc_quicklook (PNG)       {median['png']:8.1f} ms   ratio {median['png'] / median['stats']:.2f}   (target <= 2.00)")
print(f"  sohc_quicklook -o .pdf     {median['pdf']:8.1f} ms   ratio {median['pdf'] / median['stats']:.2f}")
PY
