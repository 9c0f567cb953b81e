// Area-weighted statistics of one field, as the papers that quote a field
// mean mean it: each valid point weighted by its cell's area, the mean
// sum(w x) / sum(w) and the standard deviation sqrt(sum(w (x - m)^2) /
// sum(w)) over the valid points, in double precision, each sum in storage
// order from +0.0, so that the results are the same to the last bit
// everywhere. Valid is what the six statistics take for valid: every value
// but the missing marker.
#pragma once

#include <cstddef>
#include <span>

namespace sohc {

struct weighted_result {
  double mean;
  double std_dev;
  // Valid points whose weight is no area (missing, NaN, zero, negative):
  // weighted by 0.
  std::size_t without_area;
};

// Of `values` and the area of each one's cell, `areas` (as many).
weighted_result weighted_statistics(std::span<const float> values, std::span<const double> areas,
                                    float missing_value);
// Of `values`, a grid of row_areas.size() rows of column_areas.size()
// values, each cell's area row_areas[r] * column_areas[c]: the same
// products, and so the same bits, as the first form given them.
weighted_result weighted_statistics(std::span<const float> values,
                                    std::span<const double> row_areas,
                                    std::span<const double> column_areas, float missing_value);

}  // namespace sohc
