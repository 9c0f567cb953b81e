// The six statistics of one field: valid points, outliers beyond three
// standard deviations, population standard deviation, mean, minimum and
// maximum, with every intermediate in a fixed precision and every sum in
// storage order, so the results are the same to the last bit everywhere.
#pragma once

#include <cstdint>

namespace sohc {

inline constexpr float outlier_limit = 3.0F;

// Pure: reads nx * ny values of `grid`, sets all six outputs, allocates
// nothing. A point equal to `missing_value` (in single precision) is skipped.
void sub_stat(std::int32_t nx, std::int32_t ny, const float* grid, std::int32_t& valid_count,
              std::int32_t& outlier_count, double& std_dev, double& mean, float& min_value,
              float& max_value, float missing_value);

}  // namespace sohc
