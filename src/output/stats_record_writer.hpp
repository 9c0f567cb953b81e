// One line of the statistics file: the six statistics of one field as
// fixed-point fields of width 14 with 5 decimals.
#pragma once

#include "common/grid.hpp"
#include "output/output_file.hpp"

namespace sohc {

inline constexpr int stats_field_width = 14;
inline constexpr int stats_field_decimals = 5;
inline constexpr int stats_record_bytes = 6 * stats_field_width + 1;

// Appends one 85-byte record; a failed write ends the process.
void write_stats_record(const field_stats& stats, output_file& statistics_file);

}  // namespace sohc
