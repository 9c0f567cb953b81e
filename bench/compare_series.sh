#!/usr/bin/env bash
# sohc_batch --records all against CDO on one CMIP-style file of 60 monthly
# records of tos (one degree, 180 x 360, netCDF-4 deflated, ~30% land as
# _FillValue 1e20, noleap calendar, lat/lon bounds), read in place
# (--summary-only --whole-grid, tos read once as sst with --fields sst), the
# file opened once and a set of summary rows written a record:
#   batch -j 1 --records all   against CDO's fldmean, fldstd, fldmin and
#                              fldmax of the file (four cdo processes),
#   the same with --weights area, for information.
# One hyperfine call (two warmups and 15 runs each). Before it, the numbers
# are checked, untimed: 60 rows, records 0 to 59 with increasing dates, each
# record's mean, std_dev, min, max and valid_points against numpy over the
# valid points, its weighted_mean and weighted_std_dev against cdo fldmean
# and fldstd (CDO's cell areas are spherical polygons, so they agree to
# about 1e-5, not to the last digit); a check that fails stops the script.
#   bash bench/compare_series.sh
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

file=$("$debian_python" "$tos_writer" series 60)
reading="--whole-grid --fields sst --variable sst=tos --records all"

# Every record's numbers, untimed.
# shellcheck disable=SC2086
"$batch" -j 1 --summary-only --summary check.csv $reading --weights area "$file" 2>check.log ||
  { cat check.log >&2; exit 1; }
for operator in fldmean fldstd; do
  echo "$operator $(cdo -s outputf,%.17g "-$operator" "$file" | tr '\n' ' ')"
done >cdo_check.txt
"$debian_python" - "$file" 60 <<'PY'
import csv, sys
import numpy as np
from netCDF4 import Dataset

count = int(sys.argv[2])
rows = list(csv.DictReader(open("check.csv")))
cdo = {line.split()[0]: [float(value) for value in line.split()[1:]] for line in open("cdo_check.txt")}
failures = []
records = [row["record"] for row in rows]
if records != [str(k) for k in range(count)]:
    failures.append(f"{len(rows)} rows, records {records[:3]}...{records[-3:]}, not 0 to {count - 1}")
dates = [row["date"] for row in rows]
if any(not earlier < later for earlier, later in zip(dates, dates[1:])):
    failures.append(f"dates not increasing: {dates}")
if any(len(cdo[operator]) != count for operator in cdo):
    failures.append(f"cdo gave {[len(values) for values in cdo.values()]} values, not {count}")
if any(row["status"] != "0" for row in rows):
    failures.append(f"statuses {sorted(set(row['status'] for row in rows))}")
worst = {"numpy": 0.0, "cdo": 0.0}
tos = Dataset(sys.argv[1])["tos"]
for k, row in enumerate(rows[:count]):
    values = tos[k].compressed().astype(np.float64)
    independent = {"valid_points": values.size, "mean": values.mean(), "std_dev": values.std(),
                   "min": values.min(), "max": values.max()}
    if k < len(cdo["fldmean"]):
        independent |= {"weighted_mean": cdo["fldmean"][k], "weighted_std_dev": cdo["fldstd"][k]}
    for name, other in independent.items():
        mine = float(row[name]) if row[name] else float("nan")
        difference = abs(mine - other) / abs(other)
        source = "cdo" if name.startswith("weighted") else "numpy"
        worst[source] = max(worst[source], difference) if difference == difference else float("inf")
print(f"{sys.argv[1]}: {len(rows)} rows, records {records[0]} to {records[-1]}, dates {dates[0]} to {dates[-1]}")
print(f"  worst relative difference, each record's mean, std_dev, min, max and valid_points"
      f" against numpy over the valid points: {worst['numpy']:.1e}")
print(f"  worst relative difference, each record's weighted_mean and weighted_std_dev"
      f" against cdo fldmean and fldstd: {worst['cdo']:.1e}")
if worst["numpy"] > 1e-6 or worst["cdo"] > 1e-4:
    failures.append("DISAGREE (beyond 1e-6 of numpy or 1e-4 of cdo)")
for failure in failures:
    print(f"  {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
PY

each_operator="cdo -s -O fldmean $file o1.nc; cdo -s -O fldstd $file o2.nc; cdo -s -O fldmin $file o3.nc; cdo -s -O fldmax $file o4.nc"
hyperfine -N --warmup 2 --runs 15 --style none --export-json times.json \
  -n "batch -j 1 records" "$batch -j 1 --summary-only --summary one.csv $reading $file" \
  -n "cdo four operators" "bash -c '$each_operator'" \
  -n "batch -j 1 records weights" "$batch -j 1 --summary-only --summary weights.csv $reading --weights area $file" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - 60 <<'PY'
import csv, json, statistics, sys
wrong = False
for summary in ("one.csv", "weights.csv"):
    rows = list(csv.DictReader(open(summary)))
    failed = [row for row in rows if row["status"] != "0"]
    if len(rows) != int(sys.argv[1]) or failed:
        print(f"{summary}: {len(rows)} rows, {len(failed)} failed: {failed[:1]}", file=sys.stderr)
        wrong = True
results = json.load(open("times.json"))["results"]
median = {result["command"]: statistics.median(result["times"]) for result in results}
print(f"One CMIP-style file of {sys.argv[1]} records (180 x 360, netCDF-4), median of {len(results[0]['times'])} runs each:")
for name, time in median.items():
    print(f"  {name:28s} {time:8.3f} s")
print(f"  batch -j 1 records / cdo four operators           "
      f"{median['batch -j 1 records'] / median['cdo four operators']:6.3f}   (target <= 0.3)")
print(f"  batch -j 1 records weights / batch -j 1 records   "
      f"{median['batch -j 1 records weights'] / median['batch -j 1 records']:6.3f}   (target <= 1.1)")
sys.exit(1 if wrong else 0)
PY
