#!/usr/bin/env bash
# Builds the tool, writes the sample dataset into sample/ (git-ignored), runs
# the tool there and shows what it wrote, and draws the sample's figure,
# saying what it does as it goes. On a fresh Debian 12 the first run installs
# about 200 Debian packages and builds the programs: about 4 minutes on 2
# cores (measured in a fresh debootstrap system: 2 min 20 s for the packages,
# 1 min 10 s for the build); later runs take seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
source scripts/release_build.sh
started=$SECONDS
took() { printf '%d min %02d s' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

if [ ! -x build/release/sohc_stats ]; then
  echo "The first run installs the Debian packages the build needs and builds the programs:" \
    "about 4 minutes on a fresh machine with 2 cores. Later runs take seconds."
fi
ensure_packages "${build_packages[@]}"
echo "The Debian packages the build needs are installed ($(took))."
echo "Building sohc_stats, sohc_quicklook and make_sample_dataset in build/release:"
build_release sohc_stats sohc_quicklook make_sample_dataset
echo "Built ($(took))."
echo

rm -rf sample
mkdir -p sample/data
build/release/make_sample_dataset sample/sohc_all.nc
(cd sample && ../build/release/sohc_stats)
echo "sohc_stats ended with status 0 in sample/. It wrote:"
(cd sample && ls -l fort.9? data/sohc_all_statistics.dat)
echo
echo "fort.91, first three lines (ohc):"
head -n 3 sample/fort.91
echo
echo "data/sohc_all_statistics.dat (valid, outliers, std dev, mean, min, max; ohc, sst, ssha, omld):"
cat sample/data/sohc_all_statistics.dat
echo
(cd sample && ../build/release/sohc_quicklook)
echo "sohc_quicklook drew the four fields into sample/sohc_all_quicklook.png."
