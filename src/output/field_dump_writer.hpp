// The dump file of one field: every value of the grid in storage order, as
// fixed-point fields of width 10 with 2 decimals, ten to a line.
#pragma once

#include <functional>
#include <span>

#include "common/grid.hpp"
#include "output/output_file.hpp"

namespace sohc {

inline constexpr int dump_values_per_record = 10;
// 15448 records of ten values and one of the last value: 15449 lines.
inline constexpr int dump_record_count =
    (grid_points + dump_values_per_record - 1) / dump_values_per_record;

// Creates (or truncates) `dump_file` and writes every value to it, then
// closes it; any failure ends the process with the output failure status
// and a line that `program` begins. sohc_stats's grids hold grid_points
// values; a region's as many as it has points.
void write_field_dump(std::span<const float> values, const char* dump_file, const char* program);
// Writes every value to `file`, after what it holds: a series of records'
// dumps, one record after another.
void append_field_dump(std::span<const float> values, output_file& file);
// The same, `between_blocks` called after each block written (about
// 100 KiB): a caller that has something to do as soon as it can, while a
// dump is written.
void append_field_dump(std::span<const float> values, output_file& file,
                       const std::function<void()>& between_blocks);

}  // namespace sohc
