// A box on a curvilinear grid, found through its 2-D latitude and
// longitude: the block of the grid, in index space, that bounds the points
// whose coordinates lie in the box, and those of its points outside the
// box set missing once the block is read. Coordinates are read a piece at
// a time, so that a grid's costs no more memory than a piece's.
#pragma once

#include <cstddef>
#include <span>

#include "dataset/region_bounds.hpp"

namespace sohc {

// Rows and columns of a grid, from its first row and column.
struct grid_area {
  std::size_t first_row;
  std::size_t rows;
  std::size_t first_column;
  std::size_t columns;

  std::size_t points() const { return rows * columns; }
};

// The 2-D coordinates of a grid, over its rows and columns in the order
// the variable stores them, and the box they are compared with.
struct curvilinear_box {
  int dataset_id;
  int latitude;
  int longitude;
  region_bounds bounds;
  coordinate_precision longitude_precision;
};

// How many of the trailing columns of `grid` (the whole grid) repeat its
// leading ones (repeated_columns.hpp), from its coordinates' first and last
// columns.
int repeated_grid_columns(const curvilinear_box& box, const grid_area& grid, std::size_t& repeated);

// The area of `grid` that bounds the points in the box; one of no rows
// where none is.
int bounding_area(const curvilinear_box& box, const grid_area& grid, grid_area& area);

// Every point of `area`, held in `values` row after row, whose coordinates
// do not lie in the box set to missing_value.
int set_outside_missing(const curvilinear_box& box, const grid_area& area, std::span<float> values);

}  // namespace sohc
