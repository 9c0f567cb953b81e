#!/usr/bin/env bash
# The process-level damage campaign: sohc_stats on randomly damaged copies of
# the sample dataset in each format, each run its own process, counting how
# the runs ended. A crash inside the netCDF or HDF5 library cannot be
# survived by an in-process fuzzer, so this is how the reader's isolation is
# tried. Copies that ended by a signal or ran over 20 s are kept under
# build/damage/<format>/.
#
# Usage: run_damage_campaign.sh [NETCDF4_COPIES [OTHER_COPIES [SEED]]]
#        (defaults 5000, 2000 and 1; the damage falls into the first 4 KiB)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
source scripts/release_build.sh
ensure_packages "${build_packages[@]}"
netcdf4_copies=${1:-5000}
other_copies=${2:-2000}
seed=${3:-1}

build_release sohc_stats make_sample_dataset damage_campaign
tool=$(realpath build/release/sohc_stats)
mkdir -p build/damage
status=0
for format in netcdf4 classic offset64 cdf5; do
  copies=$other_copies
  [ "$format" = netcdf4 ] && copies=$netcdf4_copies
  sample=build/damage/sample_$format.nc
  build/release/make_sample_dataset --format "$format" "$sample"
  echo "== $format: $copies damaged copies"
  build/release/damage_campaign "$tool" "$sample" "$copies" "$seed" 4096 \
    "build/damage/$format" || status=1
done
exit $status
