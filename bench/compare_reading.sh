#!/usr/bin/env bash
# What choosing what is read costs: sohc_batch -j 1 over 50 directories
# holding the sample dataset, --as-stored (as sohc_stats reads it), without
# options (decoded: the sample declares its missing_value -999, the marker
# itself, which decoding reads as stored, its NaN made missing), the same
# over copies whose missing_value is another number (-998: every value goes
# through decoding), with a --region that holds the sample's whole grid
# (-30:30,30:190, the same 241 x 641 points) over both, and with --weights
# area (each field's area-weighted statistics too, its cells' areas from the
# sample's 1-D coordinates), in one hyperfine call alternating the six
# (blocks of three runs, 12 runs each). Prints the medians and each ratio to
# --as-stored.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" hyperfine python3

source bench/sample_run_setup.sh
bench_build sohc_batch
batch=$(realpath "$bench_tree/sohc_batch")
bench_sample_dir

# The sample with its missing_value -999 (a big-endian float in the classic
# header) made -998.
python3 - <<'PY'
data = bytearray(open("sohc_all.nc", "rb").read())
marker, other = bytes.fromhex("c479c000"), bytes.fromhex("c4798000")
header = data[:4096]
assert header.count(marker) == 4, "the four fields' missing_value"
data[:4096] = header.replace(marker, other)
open("decoded.nc", "wb").write(data)
PY
bench_copies d 50 sohc_all.nc
plain=("${copies[@]}")
bench_copies e 50 decoded.nc
decoded=("${copies[@]}")
"$batch" "${plain[@]}" "${decoded[@]}" 2>/dev/null  # outputs of an earlier run
plain_list="${plain[*]}"
decoded_list="${decoded[*]}"
region="--region -30:30,30:190"

commands=()
for _ in $(seq 4); do
  commands+=(-n as-stored "$batch -j 1 --as-stored $plain_list"
    -n default "$batch -j 1 $plain_list"
    -n decoding "$batch -j 1 $decoded_list"
    -n region "$batch -j 1 $region $plain_list"
    -n decoding+region "$batch -j 1 $region $decoded_list"
    -n weights "$batch -j 1 --weights area $plain_list")
done
hyperfine -N --warmup 1 --runs 3 --style none --export-json times.json "${commands[@]}" \
  >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 1; }

python3 - <<'PY'
import json, statistics
runs = {}
for result in json.load(open("times.json"))["results"]:
    runs.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(times) for name, times in runs.items()}
print(f"50 directories, median of {len(runs['as-stored'])} runs each (alternating):")
for name in ("as-stored", "default", "decoding", "region", "decoding+region", "weights"):
    ratio = median[name] / median["as-stored"]
    print(f"  {name:16s} {median[name]:7.3f} s   {ratio:5.2f} x --as-stored"
          + ("" if name == "as-stored" else "   (target <= 1.10)"))
PY
