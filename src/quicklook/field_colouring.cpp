/*
 * Scales a field to a colour range and turns its values into pixels. The kind of map and the range
 * can both come from the same two percentiles of the finite values, picked out of a copy so that
 * the caller's values keep their order. The kind is settled first, since range_of needs it to
 * decide on symmetry; map_pixels then takes the range and a table and colours point by point
 * through colour_of.
 */
#include "quicklook/field_colouring.hpp"

#include <algorithm>
#include <cmath>

namespace sohc::quicklook {
namespace {

constexpr double low_percentile = 0.01;
constexpr double high_percentile = 0.99;
constexpr std::size_t top_index = 255;
// The lesser reach of a diverging field's two signs, against the greater.
constexpr double substantial_share = 0.1;

// The value at fraction `p` of the sorted values (nearest rank below).
double percentile(std::vector<float>& values, double p) {
  // Needs at least one value, as size() - 1 would wrap on none. Of 50 values, 0.99 gives
  // floor(48.51), rank 48, and 0.01 gives rank 0.
  const auto rank =
      static_cast<std::size_t>(std::floor(p * static_cast<double>(values.size() - 1)));
  // Reorders the values in place without sorting them fully; a second call on the same vector
  // still finds its own rank.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                   values.end());
  return values[rank];
}

std::uint32_t pixel_of(const rgb& c) {
  // Opaque alpha on top: {230, 159, 0} becomes 0xFFE69F00.
  return 0xFF000000U | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

// The valid finite values, and whether any valid value is not finite.
struct finite_values {
  std::vector<float> values;
  bool non_finite = false;
};

finite_values finite_of(std::span<const float> values) {
  finite_values found;
  found.values.reserve(values.size());
  for (const float value : values) {
    // Passed over before the finite test, so a missing point never sets non_finite.
    if (value == missing_value) continue;
    if (std::isfinite(value)) {
      found.values.push_back(value);
    } else {
      found.non_finite = true;
    }
  }
  return found;
}

}  // namespace

colour_map_kind colours_for(std::span<const float> values) {
  finite_values finite = finite_of(values);
  if (finite.values.empty()) return colour_map_kind::sequential;
  return colours_for_range(percentile(finite.values, low_percentile),
                           percentile(finite.values, high_percentile));
}

colour_map_kind colours_for_range(double low, double high) {
  if (!(low < 0 && high > 0)) return colour_map_kind::sequential;
  // From -1.8 to 30 the lesser reach 1.8 is under 3, so sequential; from -5 to 20 it is 5 against
  // 2, so diverging.
  return std::min(-low, high) >= substantial_share * std::max(-low, high)
             ? colour_map_kind::diverging
             : colour_map_kind::sequential;
}

colour_range range_of(std::span<const float> values, colour_map_kind kind) {
  finite_values finite = finite_of(values);
  const bool non_finite = finite.non_finite;
  if (finite.values.empty()) {
    return {.empty = true, .low = 0.0, .high = 0.0, .non_finite = non_finite};
  }
  const double low = percentile(finite.values, low_percentile);
  const double high = percentile(finite.values, high_percentile);
  if (kind == colour_map_kind::diverging) {
    // The greater reach serves both sides, so zero falls mid-table: -2 to 5 becomes -5 to 5.
    const double reach = std::max(std::fabs(low), std::fabs(high));
    return {.empty = false, .low = -reach, .high = reach, .non_finite = non_finite};
  }
  return {.empty = false, .low = low, .high = high, .non_finite = non_finite};
}

colour_range fixed_range(std::span<const float> values, double low, double high) {
  const bool non_finite = std::any_of(values.begin(), values.end(), [](float value) {
    return value != missing_value && !std::isfinite(value);
  });
  // Not empty even where no value is finite, so the bar keeps its scale.
  return {.empty = false, .low = low, .high = high, .non_finite = non_finite};
}

rgb colour_of(float value, const colour_range& range, const colour_table& table) {
  if (value == missing_value) return missing_colour;
  if (!std::isfinite(value)) return non_finite_colour;
  // Also keeps a constant field from dividing by zero below.
  if (range.empty || range.high <= range.low) return table[table.size() / 2];
  const double t = (static_cast<double>(value) - range.low) / (range.high - range.low);
  // Clamped before the cast, so the index stays within 0 to 255; t = 0.5 gives 127.5, rounded to
  // 128.
  const double index = std::round(std::clamp(t, 0.0, 1.0) * static_cast<double>(top_index));
  return table[static_cast<std::size_t>(index)];
}

std::vector<std::uint32_t> map_pixels(const field_view& field, const colour_range& range,
                                      const colour_table& table, rows_drawn rows_order,
                                      columns_drawn columns_order) {
  const std::size_t rows = field.extent.rows;
  const std::size_t columns = field.extent.columns;
  std::vector<std::uint32_t> pixels(rows * columns);
  for (std::size_t j = 0; j < rows; ++j) {
    // Values are read in their stored order and only the destination flips: of 3 rows, row 0 lands
    // in row 2 unless the first is on top.
    const std::size_t row = rows_order == rows_drawn::first_on_top ? j : rows - 1 - j;
    for (std::size_t i = 0; i < columns; ++i) {
      const std::size_t column =
          columns_order == columns_drawn::first_at_right ? columns - 1 - i : i;
      pixels[row * columns + column] =
          pixel_of(colour_of(field.values[j * columns + i], range, table));
    }
  }
  return pixels;
}

}  // namespace sohc::quicklook
