#include "dataset/curvilinear_image.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dataset/dataset_access.hpp"

namespace sohc {
namespace {

constexpr double full_circle = 360;
constexpr double highest_latitude = 90;
// Passes of filling from the neighbours: each reaches one pixel further.
constexpr int filling_passes = 2;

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

}  // namespace

std::optional<placed_image> place_cells(std::span<const double> latitudes,
                                        std::span<const double> longitudes,
                                        std::span<std::int32_t> pixels) {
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
  // grid of one row or column still has a width.
  const double width = std::max(span.east - span.west, 1e-6);
  const double height = std::max(north - south, 1e-6);
  const double wanted = static_cast<double>(std::min(placed, pixels.size()));
  double step = std::sqrt(width * height / wanted);
  std::size_t columns = 0;
  std::size_t rows = 0;
  for (;; step *= 1.01) {
    columns = static_cast<std::size_t>(std::ceil(width / step)) + 1;
    rows = static_cast<std::size_t>(std::ceil(height / step)) + 1;
    if (columns * rows <= pixels.size()) break;
  }
  const double west = span.west - step / 2;
  const double south_edge = south - step / 2;
  const auto distance = [&](std::size_t pixel, std::size_t cell) {
    const std::size_t row = pixel / columns;  // whole rows: the pixel's
    const double x = west + (static_cast<double>(pixel % columns) + 0.5) * step;
    const double y = south_edge + (static_cast<double>(row) + 0.5) * step;
    const double dx = span.of(longitudes[cell]) - x;
    const double dy = latitudes[cell] - y;
    return dx * dx + dy * dy;
  };
  const std::span<std::int32_t> image = pixels.first(columns * rows);
  std::fill(image.begin(), image.end(), -1);
  std::vector<double> nearest(image.size(), std::numeric_limits<double>::infinity());
  for (std::size_t cell = 0; cell < latitudes.size(); ++cell) {
    if (!on_the_globe(latitudes[cell], longitudes[cell])) continue;
    const auto column = static_cast<std::size_t>((span.of(longitudes[cell]) - west) / step);
    const auto row = static_cast<std::size_t>((latitudes[cell] - south_edge) / step);
    const std::size_t pixel = std::min(row, rows - 1) * columns + std::min(column, columns - 1);
    if (const double d = distance(pixel, cell); d < nearest[pixel]) {
      nearest[pixel] = d;
      image[pixel] = static_cast<std::int32_t>(cell);
    }
  }
  std::vector<std::int32_t> before;
  for (int pass = 0; pass < filling_passes; ++pass) {
    before.assign(image.begin(), image.end());
    for (std::size_t pixel = 0; pixel < image.size(); ++pixel) {
      if (before[pixel] >= 0) continue;
      const std::size_t column = pixel % columns;
      const std::size_t row = pixel / columns;
      for (std::size_t y = row == 0 ? 0 : row - 1; y <= std::min(row + 1, rows - 1); ++y) {
        for (std::size_t x = column == 0 ? 0 : column - 1; x <= std::min(column + 1, columns - 1);
             ++x) {
          const std::int32_t cell = before[y * columns + x];
          if (cell < 0) continue;
          const double d = distance(pixel, static_cast<std::size_t>(cell));
          if (d < nearest[pixel]) {
            nearest[pixel] = d;
            image[pixel] = cell;
          }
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
