#!/usr/bin/env bash
# Builds the tool, writes the sample dataset into sample/ (git-ignored), runs
# the tool there and shows what it wrote, and draws the sample's figure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure_packages.sh
source scripts/release_build.sh
ensure_packages "${build_packages[@]}"

build_release sohc_stats sohc_quicklook make_sample_dataset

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
