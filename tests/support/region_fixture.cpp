/*
 * Decides which points of a curvilinear grid lie in a latitude and longitude box, and writes
 * datasets that hold such a grid. One curvilinear_grid serves both sides: write_curvilinear passes
 * on its coordinate functions to be stored, and block_of scans the same functions, through holds
 * and in_box, to work out the block to expect. Bounds and coordinates are first rounded to the
 * stored type, so that a point on an edge is judged by the values the dataset can hold.
 */
#include "region_fixture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "cf_fixture.hpp"

namespace sohc::testing {

std::string geographic_bounds::text() const {
  std::array<char, 128> text{};
  // %g keeps six significant digits, so a bound that needs more is not quite the same number in
  // the text.
  std::snprintf(text.data(), text.size(), "%g:%g,%g:%g", south, north, west, east);
  return text.data();
}

double held(nc_type type, double value) {
  return type == NC_FLOAT ? static_cast<double>(static_cast<float>(value)) : value;
}

double east_of(double from, double longitude) {
  // The inner fmod keeps the sign of the difference, hence the added circle. From 350 to 10: -340,
  // then 20.
  return std::fmod(std::fmod(longitude - from, 360.0) + 360.0, 360.0);
}

bool in_box(const geographic_bounds& box, nc_type type, double latitude, double longitude) {
  // Written as a negation so that a NaN longitude is refused too.
  if (!(std::fabs(longitude) <= 720)) return false;
  const double west = held(type, box.west);
  const double span = held(type, box.east) - west;
  // A span of 360 is kept as it is, for east_of would make it 0 and lose the full circle. From 350
  // to 10 the span is -340 and wraps to 20, so longitude 5, which is 15 east of the west bound,
  // lies in the box.
  const double width = span >= 0 && span <= 360 ? span : east_of(0, span);
  return latitude >= held(type, box.south) && latitude <= held(type, box.north) &&
         east_of(west, longitude) <= width;
}

bool curvilinear_grid::holds(const geographic_bounds& box, std::size_t row,
                             std::size_t column) const {
  return in_box(box, type, held(type, latitude(row, column)), held(type, longitude(row, column)));
}

curvilinear_grid rotated_grid(std::size_t rows, std::size_t columns, double step) {
  const auto along = [=](std::size_t column) { return step * static_cast<double>(column); };
  const auto across = [=](std::size_t row) { return step * static_cast<double>(row); };
  return {.rows = rows,
          .columns = columns,
          .kept_columns = columns,
          .type = NC_DOUBLE,
          .latitude =
              [=](std::size_t row, std::size_t column) {
                // 0.5 and sqrt(0.75) are the sine and cosine of 30 degrees, so neighbouring points
                // stay `step` apart in degrees.
                return -10 + along(column) * 0.5 + across(row) * std::sqrt(0.75);
              },
          .longitude =
              [=](std::size_t row, std::size_t column) {
                // Past the full circle the longitude starts again: with a step of 10, row 0,
                // column 2 comes to about 367.32 and is written as 7.32.
                return std::fmod(350 + along(column) * std::sqrt(0.75) - across(row) * 0.5, 360.0);
              }};
}

void write_curvilinear(const std::filesystem::path& path, const curvilinear_grid& grid,
                       coordinates_held held_as,
                       const std::function<double(std::size_t, std::size_t)>& value,
                       const beside_the_fields& beside) {
  std::vector<std::string> names = {"j", "i"};
  std::string latitude = "lat";
  std::string longitude = "lon";
  if (held_as == coordinates_held::alone_in_the_dataset) {
    names = {"nlat", "nlon"};
    latitude = "lat2d";
    longitude = "lon2d";
  } else if (held_as == coordinates_held::beside_rotated_axes) {
    names = {"rlat", "rlon"};
  }
  std::vector<cf_variable> variables = {
      time_coordinate(0),
      grid_coordinate(latitude, names, grid.columns, "degrees_north", grid.latitude, grid.type),
      grid_coordinate(longitude, names, grid.columns, "degrees_east", grid.longitude, grid.type)};
  if (held_as == coordinates_held::alone_in_the_dataset) {
    variables.push_back(grid_coordinate("area", names, grid.columns, "m2",
                                        [](std::size_t, std::size_t) { return 1e8; }));
  }
  if (held_as == coordinates_held::beside_rotated_axes) {
    for (const auto& [name, standard_name, axis] :
         {std::array<const char*, 3>{"rlat", "grid_latitude", "Y"},
          std::array<const char*, 3>{"rlon", "grid_longitude", "X"}}) {
      // Named after its own dimension, which makes it a netCDF coordinate variable. Its values run
      // -10, -9.75 and on, whatever the grid's step.
      variables.push_back(
          {.name = name,
           .type = NC_DOUBLE,
           .dimensions = {name},
           .attributes = {text_attribute("units", "degrees"),
                          text_attribute("standard_name", standard_name),
                          text_attribute("axis", axis)},
           .value = [](std::size_t k) { return -10.0 + 0.25 * static_cast<double>(k); }});
    }
  }
  variables.insert(variables.end(), beside.variables.begin(), beside.variables.end());
  const char* const roles[] = {"ohc", "sst", "ssha", "omld"};
  for (std::size_t field = 0; field < 4; ++field) {
    // A fresh copy for each field, so that the coordinates attribute added below does not pile up
    // from one field to the next.
    std::vector<cf_attribute> attributes = beside.attributes;
    if (held_as != coordinates_held::alone_in_the_dataset) {
      attributes.push_back(text_attribute("coordinates", latitude + ' ' + longitude));
    }
    variables.push_back({.name = roles[field],
                         .type = NC_FLOAT,
                         .dimensions = {"time", names[0], names[1]},
                         .attributes = attributes,
                         .value = [=](std::size_t point) { return value(field, point); }});
  }
  write_cf_dataset(path, {{"time", 1}, {names[0], grid.rows}, {names[1], grid.columns}}, variables);
}

std::string box_block::extent() const {
  return std::to_string(rows) + 'x' + std::to_string(columns);
}

box_block block_of(const curvilinear_grid& grid, const geographic_bounds& box) {
  // The limits start past the opposite ends, so the first point found sets all four. If a grid
  // with rows has no point in the box, first_row stays above last_row, which is how the empty case
  // is told below.
  std::size_t first_row = grid.rows;
  std::size_t last_row = 0;
  std::size_t first_column = grid.columns;
  std::size_t last_column = 0;
  for (std::size_t row = 0; row < grid.rows; ++row) {
    // The repeated columns are left out, or a place stored twice could stretch the block to the
    // grid's far edge.
    for (std::size_t column = 0; column < grid.kept_columns; ++column) {
      if (!grid.holds(box, row, column)) continue;
      first_row = std::min(first_row, row);
      last_row = std::max(last_row, row);
      first_column = std::min(first_column, column);
      last_column = std::max(last_column, column);
    }
  }
  box_block block;
  if (first_row > last_row) return block;
  block.first_row = first_row;
  // Both ends count: rows 2 to 4 make 3.
  block.rows = last_row - first_row + 1;
  block.first_column = first_column;
  block.columns = last_column - first_column + 1;
  // The block is a rectangle of indices, and on a rotated grid some of its points can lie outside
  // the box, so each is asked again. The order puts the block's point (r, c) at inside[r * columns
  // + c].
  for (std::size_t row = first_row; row <= last_row; ++row) {
    for (std::size_t column = first_column; column <= last_column; ++column) {
      const bool in = grid.holds(box, row, column);
      block.inside.push_back(in);
      block.inside_count += in ? 1 : 0;
    }
  }
  return block;
}

}  // namespace sohc::testing
