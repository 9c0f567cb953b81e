// Reading the tool's input fields from the netCDF dataset. open_dataset and
// read_field either succeed or end the process: one diagnostic line on
// standard error (built from the library's own text) and exit status 3.
#pragma once

#include <array>
#include <cstdint>

#include "common/grid.hpp"

namespace sohc {

// The block to read: 1-based start indices and extents, fastest-varying
// dimension first.
struct read_window {
  std::array<std::int32_t, 3> start;
  std::array<std::int32_t, 3> extent;
};

// Opens the dataset read-only and returns its identifier.
int open_dataset(const char* path);

// Reads the block given by `window` of the variable `variable_name` straight
// into `grid`, converted to single precision. Only ranks 2 and 3 are read.
void read_field(int dataset_id, const char* variable_name, const read_window& window,
                field_grid& grid);

// The same two operations returning the library status (NC_NOERR on
// success) instead of ending the process, for callers that go on after a
// failure, such as the fuzzing harness.
int try_open_dataset(const char* path, int& dataset_id);

enum class read_step { lookup, read };
struct read_result {
  int status;
  read_step failed_step;  // meaningful only when status is not NC_NOERR
};
read_result try_read_field(int dataset_id, const char* variable_name, const read_window& window,
                           field_grid& grid);

}  // namespace sohc
