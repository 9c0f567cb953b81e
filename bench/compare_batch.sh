#!/usr/bin/env bash
# sohc_batch on 100 directories holding the sample dataset (outputs of an
# earlier run present), against a shell loop of sohc_stats over the same
# directories and against the floor of a batch (bench/batch_floor.cpp: one
# process, the library loaded once, per directory the same netCDF calls and
# the same bytes written, no formatting, no statistics, no isolation).
# Wall time from one hyperfine call alternating the four commands (blocks of
# three runs, 15 runs each); then the peak memory of one worker (the worker
# process, its reader program and the run processes alive with them: a new
# one reads each directory) against one sohc_stats run (the tool and its
# reader), from the processes' high-water marks (VmHWM), polled while they run.
#   bash bench/compare_batch.sh [classic|netcdf4]    (the sample's format;
#   netcdf4 is deflated, as archives of model output are)
set -euo pipefail
format=${1:-classic}
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" hyperfine python3

bench_dir=$(realpath bench)
source bench/sample_run_setup.sh
bench_build sohc_stats sohc_batch sohc_batch_floor
tool=$(realpath "$bench_tree/sohc_stats")
batch=$(realpath "$bench_tree/sohc_batch")
floor=$(realpath "$bench_tree/bench/sohc_batch_floor")
sample_writer=$(realpath "$bench_tree/make_sample_dataset")
bench_sample_dir
"$sample_writer" --format "$format" sohc_all.nc

bench_copies d 100 sohc_all.nc
directories=("${copies[@]}")
"$batch" "${directories[@]}" 2>/dev/null  # outputs of an earlier run
list="${directories[*]}"

commands=()
for _ in $(seq 5); do
  commands+=(-n loop "bash -c 'for d in d[0-9]*/; do (cd \$d && $tool); done'"
    -n "batch -j1" "$batch -j 1 $list" -n "batch -j2" "$batch -j 2 $list"
    -n floor "$floor $list")
done
hyperfine -N --warmup 1 --runs 3 --style none --export-json times.json "${commands[@]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - "$tool" "$batch" "$bench_dir" "$format" <<'PY'
import json, statistics, sys
sys.path.insert(0, sys.argv[3])
from process_peaks import peaks, peak_together

runs = {}
for result in json.load(open("times.json"))["results"]:
    runs.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(times) for name, times in runs.items()}
print(f"100 directories of the {sys.argv[4]} sample, median of {len(runs['floor'])} runs each (alternating):")
for name in ("loop", "batch -j1", "batch -j2", "floor"):
    print(f"  {name:10s} {median[name]:7.3f} s")
print(f"  loop / batch -j1      {median['loop'] / median['batch -j1']:6.2f}   (target >= 3)")
print(f"  batch -j1 / floor     {median['batch -j1'] / median['floor']:6.2f}   (target <= 1.15)")
print(f"  batch -j2 / floor     {median['batch -j2'] / median['floor']:6.2f}   (target <= 0.60)")

tool, batch = sys.argv[1], sys.argv[2]
single = []
for _ in range(5):
    seen = peaks([tool], cwd="d001")
    single.append(sum(kib for depth, kib in seen.values()))
single_kib = max(single)
# The worker, the reader program and the run processes it forks (the one
# reading and the spare made ready for the next): those alive together.
worker_kib = peak_together([batch, "-j", "1"] + [f"d{k:03d}" for k in range(1, 101)],
                           least_depth=1)
print("peak memory (VmHWM, polled):")
print(f"  one sohc_stats run (tool + reader)       {single_kib:8d} KiB (largest of 5)")
print(f"  one batch worker (worker + its readers)  {worker_kib:8d} KiB (alive together, over 100 directories)")
print(f"  difference                               {worker_kib - single_kib:8d} KiB   (target <= 4096)")
PY
