#!/usr/bin/env bash
# Whole run of sohc_stats against its I/O floor (bench/floor_run.cpp) on the
# sample dataset: wall time from one hyperfine call that alternates the two
# programs (warm cache, 30 runs each), and peak memory: the largest single
# process from /usr/bin/time -v, and, where the memory cgroup (v1) is there
# to ask, the peak of all of a run's processes together (the tool reads in a
# child process). Prints the medians and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" hyperfine time python3

source bench/sample_run_setup.sh
bench_build sohc_stats sohc_floor
tool=$(realpath "$bench_tree/sohc_stats")
floor=$(realpath "$bench_tree/bench/sohc_floor")
bench_sample_dir

# Ten alternating blocks of three runs each: 30 runs a program, interleaved.
commands=()
for _ in $(seq 10); do
  commands+=(-n tool "$tool" -n floor "$floor")
done
hyperfine -N --warmup 5 --runs 3 --style none --export-json times.json "${commands[@]}" \
  >/dev/null 2>&1

peak_kib() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -v "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
  done | sort -n | sed -n 3p
}
tool_kib=$(peak_kib "$tool")
floor_kib=$(peak_kib "$floor")

# All processes of a run together: the peak charge of a memory cgroup that
# holds the run (anonymous memory and the page cache it writes, each page
# once). 0 where there is no such cgroup.
group_peak_kib() {
  local group=/sys/fs/cgroup/memory/sohc_whole_run
  [ -w /sys/fs/cgroup/memory ] || { echo 0; return; }
  mkdir -p "$group"
  for _ in 1 2 3 4 5; do
    echo 0 >"$group/memory.max_usage_in_bytes"
    sh -c "echo \$\$ >$group/tasks && exec $1"
    echo $(($(cat "$group/memory.max_usage_in_bytes") / 1024))
  done | sort -n | sed -n 3p
}
tool_group_kib=$(group_peak_kib "$tool")
floor_group_kib=$(group_peak_kib "$floor")

python3 - "$tool_kib" "$floor_kib" "$tool_group_kib" "$floor_group_kib" <<'PY'
import json, statistics, sys
runs = {"tool": [], "floor": []}
user = {"tool": [], "floor": []}
system = {"tool": [], "floor": []}
for result in json.load(open("times.json"))["results"]:
    runs[result["command"]] += result["times"]
    user[result["command"]].append(result["user"])
    system[result["command"]].append(result["system"])
tool = statistics.median(runs["tool"]) * 1000
floor = statistics.median(runs["floor"]) * 1000
tool_kib, floor_kib = int(sys.argv[1]), int(sys.argv[2])
print(f"whole run, median of {len(runs['tool'])} runs each (alternating):")
print(f"  sohc_stats  {tool:8.2f} ms")
print(f"  I/O floor   {floor:8.2f} ms")
print(f"  ratio       {tool / floor:8.3f}   (target <= 1.00)")
for name, label in (("tool", "sohc_stats"), ("floor", "I/O floor ")):
    u = statistics.mean(user[name]) * 1000
    s = statistics.mean(system[name]) * 1000
    print(f"  {label}  user {u:6.2f} ms, system {s:6.2f} ms (means)")
print("peak memory (maximum resident set size, median of 5 runs):")
print(f"  sohc_stats  {tool_kib:8d} KiB")
print(f"  I/O floor   {floor_kib:8d} KiB")
print(f"  difference  {tool_kib - floor_kib:8d} KiB")
tool_group, floor_group = int(sys.argv[3]), int(sys.argv[4])
if tool_group:
    print("peak memory of all of a run's processes together (memory cgroup, median of 5):")
    print(f"  sohc_stats  {tool_group:8d} KiB")
    print(f"  I/O floor   {floor_group:8d} KiB")
    print(f"  difference  {tool_group - floor_group:8d} KiB   (target <= 4096)")
PY
