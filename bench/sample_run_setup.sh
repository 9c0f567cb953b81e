# Sourced by the whole-run benchmarks: bench_build TARGET... builds the
# targets (and the sample writer) in the Release tree build/bench-release;
# bench_sample_dir then makes a temporary directory holding the sample
# dataset and a data directory, removed when the script ends, and enters it;
# bench_copies makes directories of copies of a dataset there.
bench_tree=build/bench-release

bench_build() {
  cmake -S . -B "$bench_tree" -DCMAKE_BUILD_TYPE=Release -DSOHC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$bench_tree" -j"$(nproc)" --target "$@" make_sample_dataset >/dev/null
}

# bench_copies PREFIX COUNT SOURCE: directories PREFIX01 ... (as many digits
# as COUNT has), each with a data directory and SOURCE as its sohc_all.nc;
# their names in the array `copies`.
bench_copies() {
  local prefix=$1 count=$2 source=$3 k
  copies=()
  for k in $(seq -w 1 "$count"); do
    mkdir -p "$prefix$k/data"
    cp "$source" "$prefix$k/sohc_all.nc"
    copies+=("$prefix$k")
  done
}

bench_sample_dir() {
  bench_work=$(mktemp -d)
  trap 'rm -rf "$bench_work"' EXIT
  mkdir -p "$bench_work/data"
  "$bench_tree/make_sample_dataset" "$bench_work/sohc_all.nc"
  cd "$bench_work"
}
