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
bench_sample_dir

"$debian_python" - 100 <<'PY'
import sys
import numpy as np
from netCDF4 import Dataset

count = int(sys.argv[1])
lat = np.arange(-89.5, 90.0, 1.0)
lon = np.arange(0.5, 360.0, 1.0)
rng = np.random.default_rng(1850)
land = rng.random((lat.size, lon.size)) < 0.3
base = (28.0 * np.cos(np.radians(lat)) ** 2 - 1.0)[:, None] + 0.5 * np.sin(np.radians(lon))[None, :]
month_start = np.cumsum([0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])
for k in range(count):
    year, month = 1850 + k // 12, k % 12 + 1
    stamp = f"{year}{month:02d}"
    with Dataset(f"tos_Omon_MODEL_historical_r1i1p1f1_gn_{stamp}-{stamp}.nc", "w", format="NETCDF4") as nc:
        nc.Conventions, nc.frequency, nc.variable_id = "CF-1.7 CMIP-6.2", "mon", "tos"
        nc.createDimension("time", None)
        nc.createDimension("lat", lat.size)
        nc.createDimension("lon", lon.size)
        nc.createDimension("bnds", 2)
        time = nc.createVariable("time", "f8", ("time",))
        time.standard_name, time.axis, time.bounds = "time", "T", "time_bnds"
        time.units, time.calendar = "days since 1850-01-01", "noleap"
        first = 365 * (year - 1850) + month_start[month - 1]
        last = 365 * (year - 1850) + month_start[month]
        time[0] = (first + last) / 2
        nc.createVariable("time_bnds", "f8", ("time", "bnds"))[0] = [first, last]
        for name, values, standard_name, units, axis in (
                ("lat", lat, "latitude", "degrees_north", "Y"), ("lon", lon, "longitude", "degrees_east", "X")):
            coordinate = nc.createVariable(name, "f8", (name,))
            coordinate.standard_name, coordinate.units, coordinate.axis = standard_name, units, axis
            coordinate.bounds = name + "_bnds"
            coordinate[:] = values
            nc.createVariable(name + "_bnds", "f8", (name, "bnds"))[:] = np.stack([values - 0.5, values + 0.5], 1)
        tos = nc.createVariable("tos", "f4", ("time", "lat", "lon"), zlib=True, complevel=1, shuffle=True,
                                fill_value=np.float32(1e20))
        tos.standard_name, tos.long_name, tos.units = "sea_surface_temperature", "Sea Surface Temperature", "degC"
        field = base + 0.3 * np.sin(k + lat / 7.0)[:, None] + rng.normal(0.0, 0.4, land.shape)
        tos[0] = np.ma.masked_array(np.maximum(field, -1.8).astype(np.float32), land)
PY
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
