#!/usr/bin/env bash
# Builds the two libFuzzer targets with clang (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side for SECONDS each
# (default 600), starting from the checked-in cases. New corpus entries go to
# build/fuzz/corpus/, anything found to build/fuzz/findings/: replay a finding
# with build/fuzz/tests/fuzz/<target>_fuzzer FILE, and keep it as a case under
# tests/fuzz/cases/<target>/ once it is understood and fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" clang libclang-rt-14-dev
seconds=${1:-600}

CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOHC_FUZZ=ON \
  -DSOHC_BUILD_TESTS=OFF -DSOHC_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target dataset_fuzzer format_fixed_fuzzer >/dev/null

pids=()
for target in dataset format_fixed; do
  corpus=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/cases/$target/* "$corpus/"
  # The library may ask for huge allocations on damaged headers: let them
  # fail as they would outside the sanitizer instead of counting as findings.
  ASAN_OPTIONS=allocator_may_return_null=1 \
    build/fuzz/tests/fuzz/${target}_fuzzer -max_total_time="$seconds" -max_len=4096 \
    -timeout=20 -rss_limit_mb=4096 -malloc_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" >"build/fuzz/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in dataset format_fixed; do
  echo "$target: $(grep -E '^stat::number_of_executed_units' "build/fuzz/$target.log" || true)"
done
ls build/fuzz/findings/*/ 2>/dev/null | grep -v ':$' | sed 's/^/finding: /' || true
exit $status
