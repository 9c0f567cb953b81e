// The six statistics of one whole field of the grid, as one value.
#pragma once

#include "common/grid.hpp"
#include "stats/sub_stat.hpp"

namespace sohc {

inline field_stats statistics_of(const field_grid& grid) {
  field_stats s{};
  sub_stat(nx, ny, grid.data(), s.valid_count, s.outlier_count, s.std_dev, s.mean, s.min_value,
           s.max_value, missing_value);
  return s;
}

}  // namespace sohc
