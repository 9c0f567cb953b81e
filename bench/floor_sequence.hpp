// The floor of a run: what sohc_stats does with its files, and nothing else.
// It opens the statistics file, opens the dataset, and for each field makes
// the same four netCDF calls and writes a dump of the same size in blocks of
// the same size, each from one block buffer filled before the run; then it
// writes four statistics records' worth of bytes. No formatting, no
// statistics, and failures simply end the process with status 1.
#pragma once

namespace sohc::bench {

// One run in the working directory; returns 0.
int floor_run_in_working_directory();

}  // namespace sohc::bench
