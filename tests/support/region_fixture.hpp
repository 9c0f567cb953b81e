// Regions of the grids models store, as the tests write and check them:
// boxes, whether a point lies in one (the test's own computation, from the
// coordinates it wrote), curvilinear grids and the datasets that hold
// them, and the block of a curvilinear grid that bounds a box's points.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cf_fixture.hpp"

namespace sohc::testing {

// A box as the user writes it.
struct geographic_bounds {
  double south, north, west, east;

  // "10:20,30:40", as --region takes it.
  std::string text() const;
};

// A value as a coordinate of `type` holds it.
double held(nc_type type, double value);

// How far east of `from` a longitude lies, in [0, 360).
double east_of(double from, double longitude);

// Whether a point whose coordinates a variable of `type` holds lies in the
// box: its bounds as that type holds them, inclusive; longitudes modulo
// 360, eastward from the west bound. A longitude beyond two circles either
// way is a fill value, no place.
bool in_box(const geographic_bounds& box, nc_type type, double latitude, double longitude);

// A curvilinear grid: the coordinates of each point (row, column) as
// written, both of `type`; the first `kept_columns` columns are its own,
// the rest repeat its first ones.
struct curvilinear_grid {
  std::size_t rows, columns, kept_columns;
  nc_type type;
  std::function<double(std::size_t, std::size_t)> latitude, longitude;

  // Whether point (row, column), as the dataset holds it, lies in the box.
  bool holds(const geographic_bounds& box, std::size_t row, std::size_t column) const;
};

// A grid of `rows` by `columns` rotated by 30 degrees, its points `step`
// degrees apart along its rows and columns from (-10 N, 350 E), longitudes
// written 0..360: its rows cross 0 degrees.
curvilinear_grid rotated_grid(std::size_t rows, std::size_t columns, double step);

// How a dataset holds a curvilinear grid's coordinates.
enum class coordinates_held {
  // lat(j, i) and lon(j, i), named by each field's coordinates attribute.
  named_by_the_fields,
  // lat2d(nlat, nlon) and lon2d(nlat, nlon), which nothing names, beside
  // another variable over the grid: the only latitude and longitude there.
  alone_in_the_dataset,
  // A rotated grid: rlat(rlat) and rlon(rlon), grid_latitude and
  // grid_longitude with axis Y and X, and the named lat(rlat, rlon) and
  // lon(rlat, rlon) that place its points on the globe.
  beside_rotated_axes,
};

// What a dataset holds beside a curvilinear grid's coordinates and
// fields: more variables (over its dimensions, as held_as names them), and
// attributes each field carries (a cell_measures).
struct beside_the_fields {
  std::vector<cf_variable> variables;
  std::vector<cf_attribute> attributes;
};

// The four fields of one record over the grid, float, field k's value at
// point `point` (row * columns + column) value(k, point).
void write_curvilinear(const std::filesystem::path& path, const curvilinear_grid& grid,
                       coordinates_held held_as,
                       const std::function<double(std::size_t, std::size_t)>& value,
                       const beside_the_fields& beside = {});

// The block of the grid's own columns that bounds the points in the box,
// and which of its points, row after row, lie in the box; no rows where
// none does.
struct box_block {
  std::size_t first_row = 0, rows = 0, first_column = 0, columns = 0;
  std::vector<bool> inside;
  std::size_t inside_count = 0;

  // "ROWSxCOLUMNS", as the summary's region column says it.
  std::string extent() const;
};
box_block block_of(const curvilinear_grid& grid, const geographic_bounds& box);

}  // namespace sohc::testing
