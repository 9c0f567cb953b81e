#include "run_sequence/statistics_phase.hpp"

#include "output/stats_record_writer.hpp"

namespace sohc {

void run_statistics_phase(const run_statistics& statistics, output_file& statistics_file) {
  for (const field_stats& stats : statistics) write_stats_record(stats, statistics_file);
}

}  // namespace sohc
