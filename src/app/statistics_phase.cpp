#include "app/statistics_phase.hpp"

#include "io/stats_record_writer.hpp"
#include "stats/sub_stat.hpp"

namespace sohc {

void run_statistics_phase(const field_buffers& buffers, output_file& statistics_file) {
  // One record serves every field: sub_stat sets all six members each time.
  field_stats stats;
  for (const field_row& row : field_table) {
    const field_grid& grid = buffers.*row.buffer;
    sub_stat(nx, ny, grid.data(), stats.valid_count, stats.outlier_count, stats.std_dev, stats.mean,
             stats.min_value, stats.max_value, missing_value);
    write_stats_record(stats, statistics_file);
  }
}

}  // namespace sohc
