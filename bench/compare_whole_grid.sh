#!/usr/bin/env bash
# sohc_batch -j 1 on 100 directories holding the sample dataset, reading
# each field's window (the default) against reading its whole grid
# (--whole-grid: the same 241 x 641 points here, through the reading of a
# grid of any extent, up to 2^24 points a field). One hyperfine call
# alternating the two (blocks of three runs, 15 runs each).
#   bash bench/compare_whole_grid.sh [classic|netcdf4]    (the sample's format)
set -euo pipefail
format=${1:-classic}
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" hyperfine python3

source bench/sample_run_setup.sh
bench_build sohc_batch
batch=$(realpath "$bench_tree/sohc_batch")
sample_writer=$(realpath "$bench_tree/make_sample_dataset")
bench_sample_dir
"$sample_writer" --format "$format" sohc_all.nc

bench_copies d 100 sohc_all.nc
directories=("${copies[@]}")
"$batch" "${directories[@]}" 2>/dev/null  # outputs of an earlier run
list="${directories[*]}"

commands=()
for _ in $(seq 5); do
  commands+=(-n window "$batch -j 1 $list" -n "whole grid" "$batch -j 1 --whole-grid $list")
done
hyperfine -N --warmup 1 --runs 3 --style none --export-json times.json "${commands[@]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - "$format" <<'PY'
import json, statistics, sys
runs = {}
for result in json.load(open("times.json"))["results"]:
    runs.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(times) for name, times in runs.items()}
print(f"100 directories of the {sys.argv[1]} sample, batch -j 1, median of {len(runs['window'])} runs each (alternating):")
for name in ("window", "whole grid"):
    print(f"  {name:12s} {median[name]:7.3f} s")
print(f"  whole grid / window   {median['whole grid'] / median['window']:6.2f}   (target <= 1.05)")
PY
