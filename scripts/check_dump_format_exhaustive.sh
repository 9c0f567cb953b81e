#!/usr/bin/env bash
# Runs the dump formatter against the exact general formatter on all 2^32
# single-precision bit patterns (a few minutes on two cores). Not part of the
# test suite; its last result is recorded in docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSOHC_BUILD_TESTS=OFF \
  -DSOHC_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target check_dump_format_exhaustive >/dev/null
time build/release/check_dump_format_exhaustive
