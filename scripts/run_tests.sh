#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every check:
#   1. the test suite (unit, end-to-end, fuzz-case replays), benchmarks built;
#   2. clang-tidy and cppcheck;
#   3. the tool under valgrind memcheck;
#   4. the installation and the Debian package (scripts/check_package.sh);
#   5. the Slurm example job on a single-node cluster of its own
#      (tests/slurm/run_slurm_example.sh);
#   6. the whole test suite again under AddressSanitizer and
#      UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${check_packages[@]}"

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DSOHC_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test -j"$jobs" --output-on-failure

bash scripts/run_static_checks.sh build/test
bash scripts/run_memcheck.sh build/test
bash scripts/check_package.sh build/test
bash tests/slurm/run_slurm_example.sh build/test

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOHC_WERROR=ON \
  -DSOHC_SANITIZE=ON -DSOHC_BUILD_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$(realpath tests/lsan_suppressions.txt):print_suppressions=0" \
  ctest --test-dir build/sanitize -j"$jobs" --output-on-failure
