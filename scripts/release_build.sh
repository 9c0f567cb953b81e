# Sourced by the project's scripts: build_release TARGET... builds the given
# targets in the Release tree build/release (no tests, no benchmarks).
build_release() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSOHC_BUILD_TESTS=OFF \
    -DSOHC_BUILD_BENCH=OFF >/dev/null
  cmake --build build/release -j"$(nproc)" --target "$@" >/dev/null
}
