// How one field's values become colours: the colour range from the 1st to
// the 99th percentile of the valid finite values (for the diverging map,
// symmetric about zero) or as the user fixed it, values beyond drawn in
// the end colours.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/grid.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/map_axes.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc::quicklook {

// A field as read: `extent.rows` rows of `extent.columns` values, row
// after row (sohc_stats's window, or a region of any size).
struct field_view {
  std::span<const float> values;
  grid_extent extent;
};

struct colour_range {
  bool empty;       // no valid finite value: nothing to scale
  double low;       // the value at the bottom of the bar
  double high;      // the value at the top; equal to low for a constant field
  bool non_finite;  // some valid value is NaN or infinite
};

colour_range range_of(std::span<const float> values, colour_map_kind kind);

// The map for what the field holds: diverging where its values (from the
// 1st to the 99th percentile) straddle zero with both signs substantial,
// the lesser reach at least a tenth of the greater (an anomaly, a sea
// surface height); sequential otherwise (a temperature in degrees Celsius
// down to sea ice's -1.8, a depth), whatever the field's role.
colour_map_kind colours_for(std::span<const float> values);

// The map for a range the user fixed (--range), by the same rule over the
// range instead of the values: maps drawn over one range, to compare
// records or datasets, are drawn in one map, whatever each one holds.
colour_map_kind colours_for_range(double low, double high);

// The range from `low` to `high` (low < high) whatever the values: maps
// of many records or datasets in the same colours.
colour_range fixed_range(std::span<const float> values, double low, double high);

// The colour of one value under `range`.
rgb colour_of(float value, const colour_range& range, const colour_table& table);

// The map as cairo's 32-bit pixels (0xAARRGGBB), one a grid point, its
// columns by its rows, each drawn as `rows` and `columns` say.
std::vector<std::uint32_t> map_pixels(const field_view& field, const colour_range& range,
                                      const colour_table& table, rows_drawn rows,
                                      columns_drawn columns);

}  // namespace sohc::quicklook
