// Four steps, defined as read-only passes in storage order:
//   1. count and sum the valid values (double, one accumulator from +0.0);
//   2. sum the squared deviations: each deviation rounded to single
//      precision, squared in single precision, then added in double;
//   3. minimum and maximum, starting from the mean in single precision;
//   4. count the points whose scaled deviation, rounded to single precision,
//      exceeds the outlier limit.
// Step 3 is taken in pass 1, the mean joined last: a strict comparison
// keeps the first of equal values, so the minimum from the mean on is the
// mean unless the least value lies below it, and then the first of the
// least values; the minimum of the values alone (from +inf) and one last
// comparison with the mean give that same float, signed zeros and NaN
// (never let in) included, and likewise the maximum. Its work then runs
// beside the sum's chain of additions, which sets the pass's pace.
// The order of the additions and the precision of every step decide the last
// bits of the results, so neither may change (the build also forbids fused
// multiply-adds). Passes 1 and 2 add +0.0 for a missing point instead of
// branching: the sums start at +0.0 and, rounding to nearest, can never become
// -0.0, and x + (+0.0) is x for every other x, NaN and infinities included; so
// the results are bit for bit those of skipping the point. Step 3 likewise
// offers +inf to the minimum and -inf to the maximum for a missing point,
// which no strict comparison lets in. Pass 4 compares each value with two
// thresholds that the outlier test itself has placed (see
// find_outlier_thresholds). Steps 3 and 4 have no branches, and pass 4 runs
// on vector registers; the sums of passes 1 and 2 stay in order, as the
// build allows no floating-point reassociation.
#include "stats/sub_stat.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace sohc {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float minus_infinity = -std::numeric_limits<float>::infinity();
constexpr float no_threshold = std::numeric_limits<float>::quiet_NaN();

// The defined outlier test of one value.
bool is_outlier(float x, double mean, double std_dev) {
  return static_cast<float>(std::fabs(static_cast<double>(x) - mean) / std_dev) > outlier_limit;
}

// Floats in an order-preserving unsigned key, -inf lowest and +inf highest
// (-0 just below +0); NaNs never take part.
std::uint32_t order_key(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  return (bits & 0x80000000U) != 0 ? ~bits : (bits | 0x80000000U);
}

float from_order_key(std::uint32_t key) {
  return std::bit_cast<float>((key & 0x80000000U) != 0 ? (key & 0x7FFFFFFFU) : ~key);
}

// The outlier test over the floats above the mean is monotone: a larger x
// gives a larger (or equal) rounded difference, quotient and single-precision
// quotient, for any deviation (positive, zero, infinite or NaN), and the
// same holds mirrored below the mean; at the mean the test is false. So the
// outliers above the mean are exactly the floats from some threshold up, and
// those below it the floats from some threshold down, and comparing with the
// two thresholds counts the same points as testing each one; found by
// bisection with the test itself, they cost some sixty divisions a field.
struct outlier_thresholds {
  float at_or_above;  // NaN where no float above the mean is an outlier
  float at_or_below;  // NaN where no float below the mean is an outlier
};

outlier_thresholds find_outlier_thresholds(double mean, double std_dev) {
  outlier_thresholds found{no_threshold, no_threshold};
  const auto test = [&](std::uint32_t key) {
    return is_outlier(from_order_key(key), mean, std_dev);
  };

  // Above: from the smallest float greater than the mean up to +inf.
  float first_above = static_cast<float>(mean);
  if (!(static_cast<double>(first_above) > mean))
    first_above = std::nextafter(first_above, infinity);
  if (static_cast<double>(first_above) > mean && test(order_key(infinity))) {
    std::uint32_t low = order_key(first_above);  // the answer lies in [low, high]
    std::uint32_t high = order_key(infinity);
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      if (test(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    found.at_or_above = from_order_key(low);
  }

  // Below: from the largest float less than the mean down to -inf.
  float first_below = static_cast<float>(mean);
  if (!(static_cast<double>(first_below) < mean))
    first_below = std::nextafter(first_below, minus_infinity);
  if (static_cast<double>(first_below) < mean && test(order_key(minus_infinity))) {
    std::uint32_t low = order_key(minus_infinity);
    std::uint32_t high = order_key(first_below);
    while (low < high) {
      const std::uint32_t middle = high - (high - low) / 2;
      if (test(middle)) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    found.at_or_below = from_order_key(low);
  }
  return found;
}

std::size_t point_count(std::int32_t nx, std::int32_t ny) {
  if (nx < 1 || ny < 1) return 0;
  return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
}

}  // namespace

// Swappable by type, not by meaning: the routine's defined order.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void sub_stat(std::int32_t nx, std::int32_t ny, const float* grid, std::int32_t& valid_count,
              std::int32_t& outlier_count, double& std_dev, double& mean, float& min_value,
              float& max_value, float missing_value) {
  const std::size_t points = point_count(nx, ny);

  std::int32_t count = 0;
  double sum = +0.0;
  float least = infinity;
  float greatest = minus_infinity;
  for (std::size_t k = 0; k < points; ++k) {
    const bool valid = grid[k] != missing_value;
    sum += valid ? static_cast<double>(grid[k]) : +0.0;
    count += valid ? 1 : 0;
    const float low_candidate = valid ? grid[k] : infinity;
    const float high_candidate = valid ? grid[k] : minus_infinity;
    least = least > low_candidate ? low_candidate : least;
    greatest = high_candidate > greatest ? high_candidate : greatest;
  }
  const double average =
      count == 0 ? static_cast<double>(missing_value) : sum / static_cast<double>(count);
  const auto mean_single = static_cast<float>(average);
  const float smallest = mean_single > least ? least : mean_single;
  const float largest = greatest > mean_single ? greatest : mean_single;

  double squares = +0.0;
  for (std::size_t k = 0; k < points; ++k) {
    const auto deviation = static_cast<float>(static_cast<double>(grid[k]) - average);
    const float square = deviation * deviation;
    squares += grid[k] != missing_value ? static_cast<double>(square) : +0.0;
  }
  const double deviation = count == 0 ? static_cast<double>(missing_value)
                                      : std::sqrt(squares / static_cast<double>(count));

  const outlier_thresholds limits = find_outlier_thresholds(average, deviation);
  std::int32_t outliers = 0;
  for (std::size_t k = 0; k < points; ++k) {
    const float x = grid[k];
    const bool outlier = (x >= limits.at_or_above) | (x <= limits.at_or_below);
    outliers += static_cast<std::int32_t>(x != missing_value) & static_cast<std::int32_t>(outlier);
  }

  valid_count = count;
  outlier_count = outliers;
  std_dev = deviation;
  mean = average;
  min_value = smallest;
  max_value = largest;
}

}  // namespace sohc
