# Sourced by the whole-run benchmarks: bench_build TARGET... builds the
# targets (and the sample writer) in the Release tree build/bench-release;
# bench_sample_dir then makes a temporary directory holding the sample
# dataset and a data directory, removed when the script ends, and enters it.
bench_tree=build/bench-release

bench_build() {
  cmake -S . -B "$bench_tree" -DCMAKE_BUILD_TYPE=Release -DSOHC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$bench_tree" -j"$(nproc)" --target "$@" make_sample_dataset >/dev/null
}

bench_sample_dir() {
  bench_work=$(mktemp -d)
  trap 'rm -rf "$bench_work"' EXIT
  mkdir -p "$bench_work/data"
  "$bench_tree/make_sample_dataset" "$bench_work/sohc_all.nc"
  cd "$bench_work"
}
