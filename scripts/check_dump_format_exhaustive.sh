#!/usr/bin/env bash
# Runs the dump formatter against the exact general formatter on all 2^32
# single-precision bit patterns (a few minutes on two cores). Not part of the
# test suite; its last result is recorded in docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
source scripts/release_build.sh
ensure_packages "${build_packages[@]}"
build_release check_dump_format_exhaustive
time build/release/check_dump_format_exhaustive
