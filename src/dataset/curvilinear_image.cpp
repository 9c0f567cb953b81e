#include "dataset/curvilinear_image.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dataset/dataset_access.hpp"
#include "dataset/region_bounds.hpp"

namespace sohc {
namespace {

constexpr double highest_latitude = 90;
// At most so many pixels each way from its own (a cell by the pole of a
// polar grid spans many degrees of longitude), and at most so many pixels
// looked at a pixel and a cell in all, whatever the coordinates say.
constexpr std::size_t farthest_reach = 64;
constexpr std::size_t work_per_pixel = 64;

bool on_the_globe(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) &&
         std::fabs(latitude) <= highest_latitude && std::fabs(longitude) <= 4 * full_circle;
}

// A longitude in [0, 360).
double in_circle(double longitude) {
  const double turned = std::fmod(longitude, full_circle);
  return turned < 0 ? turned + full_circle : turned;
}

// The longitudes counted from 0 or from -180, whichever spans fewer
// degrees: a grid across the date line or across Greenwich stays whole.
struct longitude_span {
  bool from_minus_half = false;
  double west = 0;
  double east = 0;

  double of(double longitude) const {
    const double turned = in_circle(longitude);
    return from_minus_half && turned >= full_circle / 2 ? turned - full_circle : turned;
  }
};

longitude_span span_of(std::span<const double> latitudes, std::span<const double> longitudes) {
  std::array<longitude_span, 2> spans = {
      longitude_span{.from_minus_half = false,
                     .west = std::numeric_limits<double>::infinity(),
                     .east = -std::numeric_limits<double>::infinity()},
      longitude_span{.from_minus_half = true,
                     .west = std::numeric_limits<double>::infinity(),
                     .east = -std::numeric_limits<double>::infinity()}};
  for (std::size_t k = 0; k < longitudes.size(); ++k) {
    if (!on_the_globe(latitudes[k], longitudes[k])) continue;
    for (longitude_span& span : spans) {
      span.west = std::min(span.west, span.of(longitudes[k]));
      span.east = std::max(span.east, span.of(longitudes[k]));
    }
  }
  return spans[1].east - spans[1].west < spans[0].east - spans[0].west ? spans[1] : spans[0];
}

// How far each cell reaches, in degrees of longitude and of latitude: as
// far as its farthest neighbour along the grid's rows and columns lies
// each way, so that the neighbours' reaches meet between them, corners
// included, and a cell at the grid's edge reaches beyond it no farther than
// its neighbours lie; a pixel's each way where it has none.
struct cell_reach {
  double x;
  double y;
};

std::vector<cell_reach> reaches_of(std::span<const double> latitudes,
                                   std::span<const double> longitudes, std::size_t grid_columns,
                                   const longitude_span& span, double step) {
  std::vector<cell_reach> reaches(latitudes.size(), cell_reach{.x = step, .y = step});
  const std::size_t rows = grid_columns == 0 ? 0 : latitudes.size() / grid_columns;
  for (std::size_t cell = 0; cell < rows * grid_columns; ++cell) {
    if (!on_the_globe(latitudes[cell], longitudes[cell])) continue;
    const std::size_t row = cell / grid_columns;
    const std::size_t column = cell % grid_columns;
    cell_reach farthest{.x = 0, .y = 0};
    const auto toward = [&](std::size_t other) {
      if (!on_the_globe(latitudes[other], longitudes[other])) return;
      const double dx = std::fabs(span.of(longitudes[other]) - span.of(longitudes[cell]));
      farthest.x = std::max(farthest.x, std::min(dx, full_circle - dx));
      farthest.y = std::max(farthest.y, std::fabs(latitudes[other] - latitudes[cell]));
    };
    if (column > 0) toward(cell - 1);
    if (column + 1 < grid_columns) toward(cell + 1);
    if (row > 0) toward(cell - grid_columns);
    if (row + 1 < rows) toward(cell + grid_columns);
    if (farthest.x > 0) reaches[cell].x = farthest.x;
    if (farthest.y > 0) reaches[cell].y = farthest.y;
  }
  return reaches;
}

}  // namespace

std::optional<placed_image> place_cells(std::span<const double> latitudes,
                                        std::span<const double> longitudes,
                                        std::size_t grid_columns, std::span<std::int32_t> pixels) {
  const longitude_span span = span_of(latitudes, longitudes);
  if (!(span.west <= span.east) || pixels.size() < 4) return std::nullopt;
  double south = highest_latitude;
  double north = -highest_latitude;
  std::size_t placed = 0;
  for (std::size_t k = 0; k < latitudes.size(); ++k) {
    if (!on_the_globe(latitudes[k], longitudes[k])) continue;
    south = std::min(south, latitudes[k]);
    north = std::max(north, latitudes[k]);
    ++placed;
  }
  // As many pixels as cells, within the capacity, square in degrees; a
  // grid of one row or column still has a width. The pixels' centres stay
  // on the globe and within one circle.
  const double width = std::max(span.east - span.west, 1e-6);
  const double height = std::max(north - south, 1e-6);
  const double wanted = static_cast<double>(std::min(placed, pixels.size()));
  double step = std::sqrt(width * height / wanted);
  std::size_t columns = 0;
  std::size_t rows = 0;
  double west = 0;
  double south_edge = 0;
  for (;; step *= 1.01) {
    west = span.west - step / 2;
    south_edge = std::max(south - step / 2, -highest_latitude);
    columns = static_cast<std::size_t>(std::ceil(width / step)) + 1;
    while (columns > 1 && static_cast<double>(columns - 1) * step > full_circle) --columns;
    rows = static_cast<std::size_t>(std::ceil((north - south_edge) / step));
    while (rows > 1 && south_edge + (static_cast<double>(rows) - 0.5) * step > highest_latitude) {
      --rows;
    }
    rows = std::max<std::size_t>(rows, 1);
    if (columns * rows <= pixels.size()) break;
  }
  const std::span<std::int32_t> image = pixels.first(columns * rows);
  std::fill(image.begin(), image.end(), -1);
  std::vector<double> nearest(image.size(), std::numeric_limits<double>::infinity());
  // Each cell's pixels: those within its reach, and its own whatever its
  // reach; the work bounded whatever the coordinates claim.
  const std::vector<cell_reach> reaches =
      reaches_of(latitudes, longitudes, grid_columns, span, step);
  const auto pixels_reached = [&](double degrees) {
    return std::min(static_cast<std::size_t>(std::ceil(degrees / step)), farthest_reach);
  };
  std::size_t work = 0;
  for (const cell_reach& reach : reaches) {
    work += (2 * pixels_reached(reach.x) + 1) * (2 * pixels_reached(reach.y) + 1);
  }
  const bool bounded = work <= work_per_pixel * (image.size() + latitudes.size());
  for (std::size_t cell = 0; cell < latitudes.size(); ++cell) {
    if (!on_the_globe(latitudes[cell], longitudes[cell])) continue;
    const double x = span.of(longitudes[cell]);
    const double y = latitudes[cell];
    const auto own_column =
        std::min(static_cast<std::size_t>(std::max(x - west, 0.0) / step), columns - 1);
    const auto own_row =
        std::min(static_cast<std::size_t>(std::max(y - south_edge, 0.0) / step), rows - 1);
    const cell_reach& reach = reaches[cell];
    const std::size_t across = bounded ? pixels_reached(reach.x) : 1;
    const std::size_t along = bounded ? pixels_reached(reach.y) : 1;
    for (std::size_t row = own_row > along ? own_row - along : 0;
         row <= std::min(own_row + along, rows - 1); ++row) {
      const double dy = y - (south_edge + (static_cast<double>(row) + 0.5) * step);
      for (std::size_t column = own_column > across ? own_column - across : 0;
           column <= std::min(own_column + across, columns - 1); ++column) {
        const double dx = x - (west + (static_cast<double>(column) + 0.5) * step);
        const double d = dx * dx + dy * dy;
        // Within the ellipse of its reach each way.
        const double within = (dx / reach.x) * (dx / reach.x) + (dy / reach.y) * (dy / reach.y);
        const bool own = row == own_row && column == own_column;
        const std::size_t pixel = row * columns + column;
        if ((own || within <= 1) && d < nearest[pixel]) {
          nearest[pixel] = d;
          image[pixel] = static_cast<std::int32_t>(cell);
        }
      }
    }
  }
  return placed_image{.found = 1,
                      .columns = static_cast<std::uint32_t>(columns),
                      .rows = static_cast<std::uint32_t>(rows),
                      .west = west,
                      .south = south_edge,
                      .step = step};
}

bool read_block_coordinates(int dataset_id, int variable_id, const field_block& block,
                            std::vector<double>& latitudes, std::vector<double>& longitudes) {
  if (block.order != storage_order::rows_then_columns || block.request_count != 1) return false;
  const auto coordinates = two_dimensional_coordinates(dataset_id, variable_id);
  if (!coordinates) return false;
  const std::size_t points = block.extent.points();
  const std::array<std::size_t, 2> start = {block.first_row, block.first_columns[0]};
  const std::array<std::size_t, 2> count = {block.extent.rows, block.extent.columns};
  latitudes.resize(points);
  longitudes.resize(points);
  return nc_get_vara_double(dataset_id, coordinates->latitude, start.data(), count.data(),
                            latitudes.data()) == NC_NOERR &&
         nc_get_vara_double(dataset_id, coordinates->longitude, start.data(), count.data(),
                            longitudes.data()) == NC_NOERR;
}

}  // namespace sohc
