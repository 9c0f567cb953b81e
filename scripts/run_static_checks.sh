#!/usr/bin/env bash
# clang-tidy and cppcheck over the project's sources, with the checked-in
# configurations (.clang-tidy, .cppcheck-suppressions). Needs a configured
# build tree with compile_commands.json: pass its directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: run_static_checks.sh BUILD_DIR}

sources=$(find src tools -name '*.cpp' | sort)
echo "clang-tidy: $(echo "$sources" | wc -l) files on $(nproc) cores"
# One clang-tidy per core, a few files each: the check is the slowest step
# of the test command, and files are independent. xargs fails if any does.
echo "$sources" | xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build"

echo "cppcheck"
cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ \
  --enable=warning,performance,portability --inline-suppr \
  --suppressions-list=.cppcheck-suppressions -I src -I tools src tools bench
echo "static checks passed"
