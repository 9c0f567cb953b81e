#!/usr/bin/env bash
# sohc_batch --quicklook on archives of the sample dataset (outputs of an
# earlier run present):
#   1. growth: `-j 2 --quicklook` over 20 and over 200 directories, in one
#      hyperfine call alternating the two (5 runs each): the time per
#      directory at 200 against that at 20 (target <= 1.1), and the largest
#      process's peak memory (VmHWM, polled) at 200 against that at 20
#      (target <= 1.1);
#   2. against the programs one by one: `-j 1 --quicklook` over 20
#      directories, per directory, against `sohc_stats` followed by
#      `sohc_quicklook` in one directory, in one hyperfine call (10 runs
#      each; target <= 0.8).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" hyperfine python3

bench_dir=$(realpath bench)
source bench/sample_run_setup.sh
bench_build sohc_stats sohc_quicklook sohc_batch
stats=$(realpath "$bench_tree/sohc_stats")
quicklook=$(realpath "$bench_tree/sohc_quicklook")
batch=$(realpath "$bench_tree/sohc_batch")
bench_sample_dir

bench_copies d 200 sohc_all.nc
few=$(printf 'd%03d ' $(seq 1 20))
many=$(printf 'd%03d ' $(seq 1 200))
# shellcheck disable=SC2086
"$batch" --quicklook $many 2>/dev/null  # outputs of an earlier run

commands=()
for _ in $(seq 5); do
  commands+=(-n "20 directories" "$batch -j 2 --quicklook $few"
    -n "200 directories" "$batch -j 2 --quicklook $many")
done
hyperfine -N --warmup 1 --runs 1 --style none --export-json growth.json "${commands[@]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

commands=()
for _ in $(seq 5); do
  commands+=(-n "batch -j 1 --quicklook, 20 directories" "$batch -j 1 --quicklook $few"
    -n "sohc_stats; sohc_quicklook" "bash -c 'cd d001 && $stats && $quicklook'")
done
hyperfine -N --warmup 1 --runs 2 --style none --export-json pair.json "${commands[@]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - "$batch" "$bench_dir" <<'PY'
import json, statistics, sys
sys.path.insert(0, sys.argv[2])
from process_peaks import peaks

def medians(path):
    runs = {}
    for result in json.load(open(path))["results"]:
        runs.setdefault(result["command"], []).extend(result["times"])
    return {name: statistics.median(times) for name, times in runs.items()}

batch = sys.argv[1]
growth = medians("growth.json")
few, many = growth["20 directories"] / 20, growth["200 directories"] / 200
print("sohc_batch -j 2 --quicklook, median of 5 runs each (alternating):")
print(f"  20 directories    {few * 1000:7.2f} ms a directory")
print(f"  200 directories   {many * 1000:7.2f} ms a directory")
print(f"  ratio             {many / few:7.3f}   (target <= 1.1)")

def largest_peak(count):
    directories = [f"d{k:03d}" for k in range(1, count + 1)]
    return max(max(kib for depth, kib in peaks([batch, "-j", "2", "--quicklook"] + directories).values())
               for _ in range(3))

few_kib, many_kib = largest_peak(20), largest_peak(200)
print("largest process's peak memory (VmHWM, polled; largest of 3 runs):")
print(f"  20 directories    {few_kib:8d} KiB")
print(f"  200 directories   {many_kib:8d} KiB")
print(f"  ratio             {many_kib / few_kib:8.3f}   (target <= 1.1)")

pair = medians("pair.json")
per_directory = pair["batch -j 1 --quicklook, 20 directories"] / 20
alone = pair["sohc_stats; sohc_quicklook"]
print("one directory, median of 10 runs each (alternating):")
print(f"  sohc_batch -j 1 --quicklook   {per_directory * 1000:7.2f} ms a directory (over 20)")
print(f"  sohc_stats; sohc_quicklook    {alone * 1000:7.2f} ms")
print(f"  ratio                         {per_directory / alone:7.3f}   (target <= 0.8)")
PY
