// Four read-only passes in storage order:
//   1. count and sum the valid values (double, one accumulator from +0.0);
//   2. sum the squared deviations: each deviation rounded to single
//      precision, squared in single precision, then added in double;
//   3. minimum and maximum, starting from the mean in single precision;
//   4. count the points whose scaled deviation, rounded to single precision,
//      exceeds the outlier limit.
// The order of the additions and the precision of every step decide the last
// bits of the results, so neither may change (the build also forbids fused
// multiply-adds). Passes 1 and 2 add +0.0 for a missing point instead of
// branching: the sums start at +0.0 and, rounding to nearest, can never become
// -0.0, and x + (+0.0) is x for every other x, NaN and infinities included; so
// the results are bit for bit those of skipping the point.
#include "stats/sub_stat.hpp"

#include <cmath>
#include <cstddef>

namespace sohc {
namespace {

std::size_t point_count(std::int32_t nx, std::int32_t ny) {
  if (nx < 1 || ny < 1) return 0;
  return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
}

}  // namespace

void sub_stat(std::int32_t nx, std::int32_t ny, const float* grid, std::int32_t& valid_count,
              std::int32_t& outlier_count, double& std_dev, double& mean, float& min_value,
              float& max_value, float missing_value) {
  const std::size_t points = point_count(nx, ny);

  std::int32_t count = 0;
  double sum = +0.0;
  for (std::size_t k = 0; k < points; ++k) {
    const bool valid = grid[k] != missing_value;
    sum += valid ? static_cast<double>(grid[k]) : +0.0;
    count += valid ? 1 : 0;
  }
  const double average =
      count == 0 ? static_cast<double>(missing_value) : sum / static_cast<double>(count);

  double squares = +0.0;
  for (std::size_t k = 0; k < points; ++k) {
    const auto deviation = static_cast<float>(static_cast<double>(grid[k]) - average);
    const float square = deviation * deviation;
    squares += grid[k] != missing_value ? static_cast<double>(square) : +0.0;
  }
  const double deviation = count == 0 ? static_cast<double>(missing_value)
                                      : std::sqrt(squares / static_cast<double>(count));

  float smallest = static_cast<float>(average);
  float largest = smallest;
  for (std::size_t k = 0; k < points; ++k) {
    const float x = grid[k];
    if (x == missing_value) continue;
    if (smallest > x) smallest = x;
    if (x > largest) largest = x;
  }

  std::int32_t outliers = 0;
  for (std::size_t k = 0; k < points; ++k) {
    const float x = grid[k];
    const auto scaled = static_cast<float>(std::fabs(static_cast<double>(x) - average) / deviation);
    outliers += (x != missing_value && scaled > outlier_limit) ? 1 : 0;
  }

  valid_count = count;
  outlier_count = outliers;
  std_dev = deviation;
  mean = average;
  min_value = smallest;
  max_value = largest;
}

}  // namespace sohc
