#!/usr/bin/env bash
# What choosing what is read costs: sohc_batch -j 1 over 50 directories
# holding the sample dataset, as sohc_stats reads it, with --cf, with a
# --region that holds the sample's whole grid (-30:30,30:190, the same
# 241 x 641 points), with both, and with --weights area (each field's
# area-weighted statistics too, its cells' areas from the sample's 1-D
# coordinates), in one hyperfine call alternating the five (blocks of three
# runs, 12 runs each). Prints the medians and each ratio to the default.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" hyperfine python3

source bench/sample_run_setup.sh
bench_build sohc_batch
batch=$(realpath "$bench_tree/sohc_batch")
bench_sample_dir

directories=()
for k in $(seq -w 1 50); do
  mkdir -p "d$k/data"
  cp sohc_all.nc "d$k/"
  directories+=("d$k")
done
"$batch" "${directories[@]}" 2>/dev/null  # outputs of an earlier run
list="${directories[*]}"
region="--region -30:30,30:190"

commands=()
for _ in $(seq 4); do
  commands+=(-n default "$batch -j 1 $list" -n cf "$batch -j 1 --cf $list"
    -n region "$batch -j 1 $region $list" -n "cf+region" "$batch -j 1 --cf $region $list"
    -n weights "$batch -j 1 --weights area $list")
done
hyperfine -N --warmup 1 --runs 3 --style none --export-json times.json "${commands[@]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - <<'PY'
import json, statistics
runs = {}
for result in json.load(open("times.json"))["results"]:
    runs.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(times) for name, times in runs.items()}
print(f"50 directories, median of {len(runs['default'])} runs each (alternating):")
for name in ("default", "cf", "region", "cf+region", "weights"):
    print(f"  {name:10s} {median[name]:7.3f} s   {median[name] / median['default']:5.2f} x default"
          + ("" if name == "default" else "   (target <= 1.10)"))
PY
