/*
 * Computes the text and statistics that the tests expect, by plain means. Both dumps and records
 * are built from reference_fixed; reference_stats makes successive passes, as the deviation needs
 * the finished mean and the outlier count needs both.
 */
#include "reference_format.hpp"

#include <cmath>
#include <cstdio>

namespace sohc::testing {

std::string reference_fixed(double value, int width, int decimals) {
  char text[400];
  const int length = std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  // The width given to printf is only a minimum: at width 10 with 2 decimals, -1234567.89 takes 11
  // characters and becomes ten asterisks.
  if (length > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(text, static_cast<std::size_t>(length));
}

std::string reference_dump(const std::vector<float>& values) {
  std::string text;
  for (std::size_t k = 0; k < values.size(); ++k) {
    text += reference_fixed(values[k], 10, 2);
    // The second condition ends a short last line; 20 values still give two lines, with no empty
    // third.
    if (k % 10 == 9 || k + 1 == values.size()) text += '\n';
  }
  return text;
}

std::string reference_stats_record(const field_stats& stats) {
  return reference_fixed(static_cast<float>(stats.valid_count), 14, 5) +
         reference_fixed(static_cast<float>(stats.outlier_count), 14, 5) +
         reference_fixed(stats.std_dev, 14, 5) + reference_fixed(stats.mean, 14, 5) +
         reference_fixed(stats.min_value, 14, 5) + reference_fixed(stats.max_value, 14, 5) + "\n";
}

field_stats reference_stats(const std::vector<float>& values) {
  field_stats s{};
  s.valid_count = 0;
  s.mean = 0.0;
  s.std_dev = 0.0;
  for (const float x : values) {
    if (x != missing_value) {
      s.mean = s.mean + static_cast<double>(x);
      s.valid_count = s.valid_count + 1;
    }
  }
  if (s.valid_count == 0) {
    s.mean = missing_value;
  } else {
    s.mean = s.mean / s.valid_count;
  }
  for (const float x : values) {
    if (x != missing_value) {
      // volatile makes each step round to single precision before the double sum, so extra
      // precision cannot change the last digits.
      volatile float deviation = static_cast<float>(x - s.mean);
      volatile float square = deviation * deviation;
      s.std_dev = s.std_dev + square;
    }
  }
  if (s.valid_count == 0) {
    s.std_dev = missing_value;
  } else {
    s.std_dev = std::sqrt(s.std_dev / s.valid_count);
  }
  s.max_value = static_cast<float>(s.mean);
  s.min_value = s.max_value;
  for (const float x : values) {
    if (x == missing_value) continue;
    if (s.min_value > x) s.min_value = x;
    if (x > s.max_value) s.max_value = x;
  }
  s.outlier_count = 0;
  for (const float x : values) {
    if (x == missing_value) continue;
    // If every valid value equals the mean, 0 / 0 is NaN, which compares false and counts no
    // outlier.
    const auto scaled = static_cast<float>(std::fabs(x - s.mean) / s.std_dev);
    if (scaled > 3.0F) s.outlier_count = s.outlier_count + 1;
  }
  return s;
}

}  // namespace sohc::testing
