#!/usr/bin/env bash
# sohc_batch against CDO on 100 CMIP-style files of one month of tos each
# (one degree, 180 x 360, netCDF-4 deflated, ~30% land as _FillValue 1e20),
# read in place (--summary-only --whole-grid, tos read once as sst with
# --fields sst):
#   batch -j 1            against CDO's fldmean, fldstd, fldmin and fldmax
#                         of each file (four cdo processes a file),
#   batch (default -j)    against one cdo fldmean -mergetime of all files,
#   batch -j 1 --weights area, for information.
# One hyperfine call (one warmup and 5 runs each). Before it, one file's
# numbers are checked, untimed: the batch's mean, std_dev, min, max and
# valid_points against numpy over the valid points, its weighted_mean and
# weighted_std_dev against cdo fldmean and fldstd (CDO's cell areas are
# spherical polygons, so they agree to about 1e-5, not to the last digit).
#   bash bench/compare_cdo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" hyperfine python3 python3-netcdf4 python3-numpy cdo
# Debian's interpreter, which has the netCDF4 and numpy modules installed
# above, whatever python3 comes first on the PATH.
debian_python=/usr/bin/python3

source bench/sample_run_setup.sh
bench_build sohc_batch
batch=$(realpath "$bench_tree/sohc_batch")
tos_writer=$(realpath bench/write_tos.py)
bench_sample_dir

"$debian_python" "$tos_writer" files 100 >/dev/null
files=(tos_Omon_MODEL_historical_r1i1p1f1_gn_*.nc)
reading="--whole-grid --fields sst --variable sst=tos"

# One file's numbers, untimed.
first=${files[0]}
# shellcheck disable=SC2086
"$batch" -j 1 --summary-only --summary check.csv $reading --weights area "$first" 2>/dev/null
for operator in fldmean fldstd; do
  echo "$operator $(cdo -s outputf,%.17g "-$operator" "$first")"
done >cdo_check.txt
"$debian_python" - "$first" <<'PY'
import csv, sys
import numpy as np
from netCDF4 import Dataset

row = next(csv.DictReader(open("check.csv")))
cdo = dict(line.split() for line in open("cdo_check.txt"))
values = Dataset(sys.argv[1])["tos"][0].compressed().astype(np.float64)
independent = {"valid_points": values.size, "mean": values.mean(), "std_dev": values.std(),
               "min": values.min(), "max": values.max(),
               "weighted_mean": float(cdo["fldmean"]), "weighted_std_dev": float(cdo["fldstd"])}
print(f"{sys.argv[1]}: the batch (status {row['status']}) against numpy over the valid points and cdo:")
worst = {"numpy": 0.0, "cdo": 0.0}
for name, other in independent.items():
    mine = float(row[name]) if row[name] else float("nan")
    difference = abs(mine - other) / abs(other)
    source = "cdo" if name.startswith("weighted") else "numpy"
    worst[source] = max(worst[source], difference) if difference == difference else float("inf")
    print(f"  {name:17s} {mine:22.15g} {source:5s} {other:22.15g}   relative difference {difference:.1e}")
if row["status"] != "0" or worst["numpy"] > 1e-6 or worst["cdo"] > 1e-4:
    print("  DISAGREE (beyond 1e-6 of numpy or 1e-4 of cdo)")
PY

each_file='for f in tos_*.nc; do for op in fldmean fldstd fldmin fldmax; do cdo -s -O $op $f each.nc; done; done'
hyperfine -N --warmup 1 --runs 5 --style none --export-json times.json \
  -n "batch -j 1" "$batch -j 1 --summary-only --summary one.csv $reading ${files[*]}" \
  -n "cdo per file" "bash -c '$each_file'" \
  -n "batch" "$batch --summary-only --summary all.csv $reading ${files[*]}" \
  -n "cdo mergetime" "cdo -s -O fldmean -mergetime ${files[*]} merged.nc" \
  -n "batch -j 1 weights" "$batch -j 1 --summary-only --summary weights.csv $reading --weights area ${files[*]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - "${#files[@]}" <<'PY'
import csv, json, statistics, sys
for summary in ("one.csv", "all.csv", "weights.csv"):
    rows = list(csv.DictReader(open(summary)))
    failed = [row for row in rows if row["status"] != "0"]
    if len(rows) != int(sys.argv[1]) or failed:
        print(f"{summary}: {len(rows)} rows, {len(failed)} failed: {failed[:1]}")
results = json.load(open("times.json"))["results"]
median = {result["command"]: statistics.median(result["times"]) for result in results}
print(f"{sys.argv[1]} CMIP-style files (180 x 360, netCDF-4), median of {len(results[0]['times'])} runs each:")
for name, time in median.items():
    print(f"  {name:20s} {time:8.3f} s")
print(f"  batch -j 1 / cdo per file   {median['batch -j 1'] / median['cdo per file']:6.3f}   (target <= 0.5)")
print(f"  batch / cdo mergetime       {median['batch'] / median['cdo mergetime']:6.3f}   (target < 1)")
PY
