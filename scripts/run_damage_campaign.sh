#!/usr/bin/env bash
# The process-level damage campaign: sohc_stats on randomly damaged copies of
# the sample dataset in each format, each run its own process, counting how
# the runs ended. A crash inside the netCDF or HDF5 library cannot be
# survived by an in-process fuzzer, so this is how the reader's isolation is
# tried. Copies that ended by a signal or ran over 20 s are kept under
# build/damage/<format>/.
#
# The tool is the tests' build of sohc_stats with its reader's CPU-time
# bound lowered to 10 s (through the reader's test seam): a copy on which
# the library spins ends at that bound, within the campaign's 20 s, as it
# ends at the shipped bound of 180 s.
#
# Usage: run_damage_campaign.sh [NETCDF4_COPIES [OTHER_COPIES [SEED [REFERENCE]]]]
#        (defaults 5000, 2000 and 1; the damage falls into the first 4 KiB)
# REFERENCE, another build of the tests' sohc_stats (an earlier version's),
# is run on every copy too; a copy on which the two end otherwise or write
# other bytes is counted and kept (differs_<copy>.nc).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
ensure_packages "${build_packages[@]}" "${test_packages[@]}"
netcdf4_copies=${1:-5000}
other_copies=${2:-2000}
seed=${3:-1}
reference=${4:-}

cmake --preset development >/dev/null
cmake --build --preset development -j"$(nproc)" \
  --target sohc_stats_seams make_sample_dataset damage_campaign >/dev/null
tool=$(realpath build/development/tests/seams/sohc_stats)
export SOHC_TEST_READER_CPU_SECONDS=10
mkdir -p build/damage
status=0
for format in netcdf4 classic offset64 cdf5; do
  copies=$other_copies
  [ "$format" = netcdf4 ] && copies=$netcdf4_copies
  sample=build/damage/sample_$format.nc
  build/development/make_sample_dataset --format "$format" "$sample"
  echo "== $format: $copies damaged copies"
  build/development/damage_campaign "$tool" "$sample" "$copies" "$seed" 4096 \
    "build/damage/$format" ${reference:+"$reference"} || status=1
done
exit $status
