#include "stats/weighted_statistics.hpp"

#include <cmath>

namespace sohc {
namespace {

// A cell's area as a weight: a positive finite number, else no weight.
double weight_of(double area) {
  return std::isfinite(area) && area > 0 ? area : 0.0;
}

}  // namespace

weighted_result weighted_statistics(std::span<const float> values, std::span<const double> areas,
                                    float missing_value) {
  // Two passes, as the defined standard deviation takes them: the mean,
  // then the weighted squares about it.
  double weights = +0.0;
  double weighted_sum = +0.0;
  std::size_t without_area = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k] == missing_value) continue;
    const double w = weight_of(areas[k]);
    if (w == 0) ++without_area;
    weights += w;
    weighted_sum += w * static_cast<double>(values[k]);
  }
  if (!(weights > 0)) return {.mean = NAN, .std_dev = NAN, .without_area = without_area};
  const double mean = weighted_sum / weights;
  double squares = +0.0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k] == missing_value) continue;
    const double deviation = static_cast<double>(values[k]) - mean;
    squares += weight_of(areas[k]) * (deviation * deviation);
  }
  return {.mean = mean, .std_dev = std::sqrt(squares / weights), .without_area = without_area};
}

}  // namespace sohc
