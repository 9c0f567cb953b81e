// How a map is turned and what its edges say: from the dataset's latitude
// and longitude where the field's horizontal dimensions have sound ones
// (north is then up and east right, however they are stored), else in grid
// indices with rows drawn from the last up, as the grid is defined (a
// curvilinear grid's too: its 2-D coordinates place no row or column). The
// coordinates come from the dataset and are untrusted: values that are not
// finite, not strictly monotonic or out of range give grid indices.
// Longitudes written in -180..180 that cross the date line (170, 180,
// -170) are read on through it (170, 180, 190), as the grid runs.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "reader/field_reader.hpp"

namespace sohc::quicklook {

// How a map is placed: in grid indices, or by latitude along y and
// longitude along x.
enum class map_frame { grid_indices, geographic };
// Which stored row is drawn at the top, and which stored column at the
// left.
enum class rows_drawn { last_on_top, first_on_top };
enum class columns_drawn { first_at_left, first_at_right };

struct map_axes {
  // Why a map is in grid indices: no coordinates say latitude and
  // longitude, or theirs cannot be drawn by, or they are 2-D (a
  // curvilinear grid, whose rows and columns have none of their own).
  enum class without_coordinates { none_found, not_usable, curvilinear };

  grid_extent grid{};  // the map's rows and columns
  map_frame frame = map_frame::grid_indices;
  without_coordinates reason = without_coordinates::none_found;  // in grid indices
  rows_drawn rows = rows_drawn::last_on_top;
  columns_drawn columns = columns_drawn::first_at_left;
  std::vector<double> latitudes;   // one a row, as stored, when geographic
  std::vector<double> longitudes;  // one a column, as stored but through the date line
};

// The axes of a grid of `columns.size()` columns and `rows.size()` rows
// whose coordinates these are.
map_axes axes_of(const field_labels& labels, std::span<const double> columns,
                 std::span<const double> rows);

// The axes of a grid drawn in grid indices.
map_axes index_axes(grid_extent grid);

// The width of a cell of a geographic map over its height, as the globe
// has them at the map's middle latitude: the mean step of longitude times
// the cosine of that latitude, over the mean step of latitude (1 on the
// equator for a grid as many degrees apart both ways; about 0.5 at 60°).
// In grid indices, or with fewer than two rows or columns, 1: square.
double cell_aspect(const map_axes& axes);

// The drawn row of stored row `j`, and the drawn column of stored column `i`.
int drawn_row(const map_axes& axes, int j);
int drawn_column(const map_axes& axes, int i);

// A tick along an edge: where it is, as a drawn position in cells from the
// top (or left) edge, and its label.
struct axis_tick {
  double position;
  std::string label;
};
// Whether labels at these ticks can be drawn along their edge: each in its
// room, none on another. An empty check takes every set of ticks.
using ticks_check = std::function<bool(const std::vector<axis_tick>&)>;
// Along the left edge (latitudes, or the grid's j from 1) and along the
// lower edge (longitudes, or the grid's i from 1): at the round step wanted,
// or at coarser ones until `fits` takes them; where none fits, the one tick
// of the coarsest that has any.
std::vector<axis_tick> left_ticks(const map_axes& axes, const ticks_check& fits = {});
std::vector<axis_tick> bottom_ticks(const map_axes& axes, const ticks_check& fits = {});

}  // namespace sohc::quicklook
