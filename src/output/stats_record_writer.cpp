#include "output/stats_record_writer.hpp"

#include <array>
#include <string_view>

#include "output/format_fixed.hpp"

namespace sohc {

void write_stats_record(const field_stats& stats, output_file& statistics_file) {
  // The counts are edited from their single-precision values, exact for any
  // count of this grid; the mean and deviation keep double precision.
  const std::array<double, 6> fields = {
      static_cast<double>(static_cast<float>(stats.valid_count)),
      static_cast<double>(static_cast<float>(stats.outlier_count)),
      stats.std_dev,
      stats.mean,
      static_cast<double>(stats.min_value),
      static_cast<double>(stats.max_value),
  };
  std::array<char, stats_record_bytes> record;
  char* out = record.data();
  for (const double field : fields) {
    format_fixed_to(out, field, stats_field_width, stats_field_decimals);
    out += stats_field_width;
  }
  *out = '\n';
  statistics_file.write(std::string_view(record.data(), record.size()));
}

}  // namespace sohc
