// Reading the tool's input fields from the netCDF dataset. Both operations
// either succeed or end the process: one diagnostic line on standard error
// (built from the library's own text) and exit status 3.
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

// Reads the block given by `window` of the float variable `variable_name`
// straight into `grid`. Only variables of rank 2 and 3 are read.
void read_field(int dataset_id, const char* variable_name, const read_window& window,
                field_grid& grid);

}  // namespace sohc
