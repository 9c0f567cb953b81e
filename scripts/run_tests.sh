#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every check, through
# the presets of CMakePresets.json:
#   1. the development preset's whole test suite: unit tests, end-to-end
#      tests of the real programs, replays of the fuzzing cases, and the
#      system checks (the tool under valgrind memcheck, the installation
#      and the Debian package, the Slurm example job on a three-node
#      cluster of its own); benchmarks built;
#   2. clang-tidy and cppcheck;
#   3. the unit and end-to-end tests again under AddressSanitizer and
#      UndefinedBehaviorSanitizer (the sanitizers preset).
# A check this machine refuses (not root, a chroot, a container) is skipped
# with one line saying what was refused and what was not checked; those
# lines are repeated at the end.
# A quick subset: ctest --preset unit (or end-to-end, or system).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${check_packages[@]}"

jobs=$(nproc)
cmake --preset development >/dev/null
cmake --build --preset development -j"$jobs"
ctest --preset development -j"$jobs"
# The checks' own lines "NAME: skipped: WHY", from every test's output.
skipped=$(grep -hE '^[a-z_ ]+: skipped: ' build/development/Testing/Temporary/LastTest.log | sort -u || true)

bash scripts/run_static_checks.sh build/development

cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"$jobs"
ctest --preset sanitizers -j"$jobs"
if [ -n "$skipped" ]; then
  echo "Not checked on this machine:"
  sed 's/^/  /' <<<"$skipped"
fi
