// How a map is turned and what its edges say: from the dataset's latitude
// and longitude where the field's horizontal dimensions have sound ones
// (north is then up and east right, however they are stored), else in grid
// indices with rows drawn from the last up, as the grid is defined. The
// coordinates come from the dataset and are untrusted: values that are not
// finite, not strictly monotonic or out of range give grid indices.
// Longitudes written in -180..180 that cross the date line (170, 180,
// -170) are read on through it (170, 180, 190), as the grid runs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "reader/field_reader.hpp"

namespace sohc::quicklook {

struct map_axes {
  // Why a map is in grid indices: no coordinates say latitude and
  // longitude, or theirs cannot be drawn by.
  enum class without_coordinates { none_found, not_usable };

  bool geographic = false;  // latitude along y and longitude along x
  without_coordinates reason = without_coordinates::none_found;  // when not geographic
  bool rows_flipped = false;                                     // stored row 0 is drawn at the top
  bool columns_flipped = false;    // stored column 0 is drawn at the right
  std::vector<double> latitudes;   // ny, as stored, when geographic
  std::vector<double> longitudes;  // nx, as stored but through the date line, when geographic
};

map_axes axes_of(const field_labels& labels, std::span<const double> columns,
                 std::span<const double> rows);

// The drawn row of stored row `j`, and the drawn column of stored column `i`.
int drawn_row(const map_axes& axes, int j);
int drawn_column(const map_axes& axes, int i);

// A tick along an edge: where it is, as a drawn position in cells from the
// top (or left) edge, and its label.
struct axis_tick {
  double position;
  std::string label;
};
// Along the left edge (latitudes, or the grid's j from 1) and along the
// lower edge (longitudes, or the grid's i from 1).
std::vector<axis_tick> left_ticks(const map_axes& axes);
std::vector<axis_tick> bottom_ticks(const map_axes& axes);

}  // namespace sohc::quicklook
