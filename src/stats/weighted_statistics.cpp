#include "stats/weighted_statistics.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace sohc {
namespace {

// `x` where `kept` holds, else +0.0: by its bits, so that neither choice
// is a branch (a land point's is a mispredicted one).
double kept_or_zero(double x, bool kept) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) &
                               (std::uint64_t{0} - static_cast<std::uint64_t>(kept)));
}

// A cell's area as a weight: a positive finite number, else no weight.
double weight_of(double area) {
  return kept_or_zero(area, std::isfinite(area) && area > 0);
}

// Two passes, as the defined standard deviation takes them: the mean,
// then the weighted squares about it. `each_point(visit)` calls
// visit(k, area) for every point k in storage order. A missing point adds
// +0.0 to each sum (the sums start at +0.0 and, rounding to nearest, never
// become -0.0, and x + (+0.0) is x for every other x): the sums of the
// valid points alone, bit for bit.
template <class EachPoint>
weighted_result weighted_over(std::span<const float> values, const EachPoint& each_point,
                              float missing_value) {
  double weights = +0.0;
  double weighted_sum = +0.0;
  std::size_t without_area = 0;
  each_point([&](std::size_t k, double area) {
    const bool valid = values[k] != missing_value;
    const double w = weight_of(area);
    without_area += static_cast<std::size_t>(valid & (w == 0));
    weights += kept_or_zero(w, valid);
    weighted_sum += kept_or_zero(w * static_cast<double>(values[k]), valid);
  });
  if (!(weights > 0)) return {.mean = NAN, .std_dev = NAN, .without_area = without_area};
  const double mean = weighted_sum / weights;
  double squares = +0.0;
  each_point([&](std::size_t k, double area) {
    const double deviation = static_cast<double>(values[k]) - mean;
    squares += kept_or_zero(weight_of(area) * (deviation * deviation), values[k] != missing_value);
  });
  return {.mean = mean, .std_dev = std::sqrt(squares / weights), .without_area = without_area};
}

}  // namespace

weighted_result weighted_statistics(std::span<const float> values, std::span<const double> areas,
                                    float missing_value) {
  const auto each_point = [&](const auto& visit) {
    for (std::size_t k = 0; k < values.size(); ++k) visit(k, areas[k]);
  };
  return weighted_over(values, each_point, missing_value);
}

weighted_result weighted_statistics(std::span<const float> values,
                                    std::span<const double> row_areas,
                                    std::span<const double> column_areas, float missing_value) {
  const std::size_t columns = column_areas.size();
  if (values.size() != row_areas.size() * columns) {
    return {.mean = NAN, .std_dev = NAN, .without_area = 0};
  }
  // Row after row, as stored: no division a point to find its row.
  const auto each_point = [&](const auto& visit) {
    for (std::size_t r = 0; r < row_areas.size(); ++r) {
      for (std::size_t c = 0; c < columns; ++c)
        visit(r * columns + c, row_areas[r] * column_areas[c]);
    }
  };
  return weighted_over(values, each_point, missing_value);
}

}  // namespace sohc
