// The four fields of a run, in run order: the only place they are listed.
#pragma once

#include <array>

#include "common/grid.hpp"
#include "io/dataset_reader.hpp"

namespace sohc {

// The run's field buffers, one per field, named after their fields.
struct field_buffers {
  field_grid ohc;
  field_grid sst;
  field_grid ssha;
  field_grid omld;
};

struct field_row {
  const char* variable_name;  // passed to the dataset reader exactly as it stands
  field_grid field_buffers::*buffer;
  const char* dump_file;  // named after the output channel of the field
};

inline constexpr std::array<field_row, 4> field_table = {{
    {"ohc", &field_buffers::ohc, "fort.91"},
    {"sst", &field_buffers::sst, "fort.92"},
    {"ssha", &field_buffers::ssha, "fort.93"},
    {"omld", &field_buffers::omld, "fort.94"},
}};

// The statistics of the run's fields, in table order.
using run_statistics = std::array<field_stats, field_table.size()>;

// The one block every field is read from: the first record's 241 rows of
// 641 values at the origin.
inline constexpr read_window field_window = {{1, 1, 1}, {nx, ny, 1}};

inline constexpr const char* statistics_file_name = "data/sohc_all_statistics.dat";
inline constexpr const char* dataset_file_name = "sohc_all.nc";

}  // namespace sohc
