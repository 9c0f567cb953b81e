# Sourced by the project's scripts: build_release TARGET... builds the given
# targets in the release preset's tree, build/release (no tests, no
# benchmarks).
build_release() {
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target "$@" >/dev/null
}
