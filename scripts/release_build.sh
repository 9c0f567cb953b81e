# Sourced by the project's scripts: build_release TARGET... builds the given
# targets in the release preset's tree, build/release (no tests, no
# benchmarks), printing the build's own progress: a line as each file is
# compiled or linked (none when all is up to date), and its errors.
build_release() {
  cmake --preset release >/dev/null
  (set -o pipefail
    cmake --build --preset release -j"$(nproc)" --target "$@" |
      { grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' || true; })
}
