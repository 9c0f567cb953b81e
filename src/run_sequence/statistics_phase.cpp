/*
 * Derives each field's use from the request and writes records by it, so dumps and statistics
 * lines can skip the same fields.
 */
#include "run_sequence/statistics_phase.hpp"

#include "output/stats_record_writer.hpp"

namespace sohc {

std::array<field_use, field_count> field_uses_of(const reader_request& request) {
  // Only left_out is assigned below, so field_use's zero value has to be read.
  std::array<field_use, field_count> uses{};
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    if (!request.reads_field(k)) uses[k] = field_use::left_out;
  }
  return uses;
}

void run_statistics_phase(const run_statistics& statistics,
                          const std::array<field_use, field_count>& uses,
                          output_file& statistics_file) {
  for (std::size_t k = 0; k < field_count; ++k) {
    if (uses[k] == field_use::read) write_stats_record(statistics[k], statistics_file);
  }
}

}  // namespace sohc
