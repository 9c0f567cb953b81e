// The six statistics of one whole field of the grid, as one value.
#pragma once

#include "common/grid.hpp"
#include "stats/sub_stat.hpp"

namespace sohc {

// Of `rows` rows of `columns` values each, row after row.
inline field_stats statistics_of(const float* values, std::int32_t columns, std::int32_t rows) {
  field_stats s{};
  sub_stat(columns, rows, values, s.valid_count, s.outlier_count, s.std_dev, s.mean, s.min_value,
           s.max_value, missing_value);
  return s;
}

inline field_stats statistics_of(const field_grid& grid) {
  return statistics_of(grid.data(), nx, ny);
}

}  // namespace sohc
