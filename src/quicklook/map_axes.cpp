// A coordinate variable is taken for latitude (along y) or longitude (along
// x) when the CF conventions say so: its units (degrees_north, ...), its
// standard_name, or its axis attribute. Ticks fall at round values (1, 2 or
// 5 times a power of ten, or 15, 30, 45, 60 and 90 degrees), placed by
// interpolating between the cells' centres, so that uneven grids are drawn
// right too.
#include "quicklook/map_axes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string_view>

#include "cf/cf_axis.hpp"

namespace sohc::quicklook {
namespace {

constexpr int wanted_ticks = 5;
constexpr int most_ticks = 4 * wanted_ticks;
constexpr int most_decimals = 6;  // finer coordinates are labelled alike
constexpr double highest_latitude = 90;
constexpr double widest_longitudes = 720;  // as far as a grid may run in either sign
constexpr double full_circle = 360;

// Whether the coordinate's attributes say it is `which` axis.
bool names(const axis_coordinate& axis, horizontal_axis which) {
  return names_axis({.units = axis.units.up_to_end(),
                     .standard_name = axis.standard_name.up_to_end(),
                     .axis = axis.axis.up_to_end()},
                    which);
}

bool is_finite_within(const std::vector<double>& values, double limit) {
  return std::all_of(values.begin(), values.end(), [&](double value) {
    return std::isfinite(value) && std::fabs(value) <= limit;
  });
}

// Finite, strictly monotonic, within [-limit, limit]; one value is a row
// or a column of its own.
bool is_sound(const std::vector<double>& values, double limit) {
  if (values.empty()) return false;
  const bool rising = values.size() == 1 || values[1] > values[0];
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!std::isfinite(values[k]) || std::fabs(values[k]) > limit) return false;
    if (k > 0 && (rising ? !(values[k] > values[k - 1]) : !(values[k] < values[k - 1]))) {
      return false;
    }
  }
  return true;
}

// Steps on an axis of anything, or of degrees, which divide best at the
// divisions of the circle.
enum class step_kind { any, degrees };

// Where a tick's cell is counted from along the drawn edge: the stored
// first cell's end, or the other.
enum class counted_from { first_cell, last_cell };

double nice_step(double span, step_kind kind) {
  const double rough = span / wanted_ticks;
  // Degrees divide best at these.
  for (const double degrees : {15.0, 30.0, 45.0, 60.0, 90.0}) {
    if (kind == step_kind::degrees && rough > 10 && rough <= degrees) return degrees;
  }
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10.0 * power;
}

// The next round step after `step`: 1, 2 and 5 times a power of ten, and
// in degrees beyond 10 the divisions of the circle; 0 after the circle.
double coarser_step(double step, step_kind kind) {
  if (kind == step_kind::degrees && step >= 10) {
    for (const double degrees : {15.0, 30.0, 45.0, 60.0, 90.0, 180.0, full_circle}) {
      if (degrees > step * (1 + 1e-9)) return degrees;
    }
    return 0;
  }
  const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double mantissa = step / power;
  return (mantissa < 1.5 ? 2 : mantissa < 3.5 ? 5 : 10) * power;
}

int decimals_of(double step) {
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, most_decimals);
}

std::string degrees(double value, double step, const char* positive, const char* negative) {
  char text[48];
  const double magnitude = std::fabs(value);
  const char* side = magnitude < step / 1000 ? "" : (value > 0 ? positive : negative);
  std::snprintf(text, sizeof text, "%.*f\u00b0%s", decimals_of(step), magnitude, side);
  return text;
}

// Swappable by type, not by meaning: the value, then the ticks' step.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::string longitude_label(double value, double step) {
  double east = std::fmod(value, full_circle);
  if (east > 180) east -= full_circle;
  if (east <= -180) east += full_circle;
  if (std::fabs(std::fabs(east) - 180) < step / 1000) return degrees(180, step, "", "");
  return degrees(east, step, "E", "W");
}

// Longitudes as the grid runs: a step back or forth by more than half a
// circle is the date line (or the meridian where 0..360 wraps) crossed,
// and the values after it go on a circle further.
std::vector<double> unwrapped(std::vector<double> longitudes) {
  double shift = 0;
  for (std::size_t k = 1; k < longitudes.size(); ++k) {
    const double step = longitudes[k] + shift - longitudes[k - 1];
    if (step < -full_circle / 2) shift += full_circle;
    if (step > full_circle / 2) shift -= full_circle;
    longitudes[k] += shift;
  }
  return longitudes;
}

// The fractional index at which the monotonic `values` take `value`, or a
// negative number when they do not.
double index_of(const std::vector<double>& values, double value) {
  const bool rising = values.back() > values.front();
  for (std::size_t k = 0; k + 1 < values.size(); ++k) {
    const double a = values[k];
    const double b = values[k + 1];
    if (rising ? (value >= a && value <= b) : (value <= a && value >= b)) {
      return static_cast<double>(k) + (value - a) / (b - a);
    }
  }
  return -1;
}

using tick_label = std::function<std::string(double, double)>;

// Ticks at the multiples of `step` within the coordinate's values, placed on
// the drawn map; none where they would be too many to draw.
std::vector<axis_tick> ticks_every(double step, const std::vector<double>& values,
                                   counted_from counting, const tick_label& label) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::vector<axis_tick> ticks;
  const auto cells = static_cast<double>(values.size());
  // Counted in whole steps from the first round value.
  const double first = std::ceil(*low / step);
  const double last = std::floor(*high / step + 1e-9);
  if (!(last - first >= 0 && last - first <= most_ticks)) return ticks;
  for (int k = 0; k <= static_cast<int>(last - first); ++k) {
    const double value = (first + k) * step;
    const double index = index_of(values, value);
    if (index < 0) continue;
    const double stored = index + 0.5;  // from the first cell's edge
    ticks.push_back(
        {counting == counted_from::last_cell ? cells - stored : stored, label(value, step)});
  }
  return ticks;
}

// The largest of 1, 0.1, 0.01, ... degrees (to the most decimals labels
// have) that `value` is a whole multiple of, so that its label shows it
// whole.
double label_step_of(double value) {
  double step = 1;
  for (int decimals = 0; decimals < most_decimals; ++decimals, step /= 10) {
    const double steps = value / step;
    if (std::fabs(steps - std::round(steps)) < 1e-6) break;
  }
  return step;
}

// The first set of ticks, from the wanted step to coarser ones, that
// `fits` takes; where none does, the middle tick of the coarsest set that
// has any, which meets no other.
template <class Ticks>
std::vector<axis_tick> fitting(double wanted, step_kind kind, double largest_step,
                               const Ticks& ticks_at, const ticks_check& fits) {
  std::vector<axis_tick> fallback;
  for (double step = wanted; step > 0 && step <= largest_step; step = coarser_step(step, kind)) {
    std::vector<axis_tick> ticks = ticks_at(step);
    if (ticks.empty()) continue;
    if (!fits || fits(ticks)) return ticks;
    fallback = {ticks[ticks.size() / 2]};
  }
  return fallback;
}

// Ticks at round values of the coordinate, placed on the drawn map; a
// single row or column has one, at its own value.
std::vector<axis_tick> coordinate_ticks(const std::vector<double>& values, counted_from counting,
                                        const tick_label& label, const ticks_check& fits) {
  if (values.size() == 1) return {{0.5, label(values.front(), label_step_of(values.front()))}};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return fitting(
      nice_step(*high - *low, step_kind::degrees), step_kind::degrees, full_circle,
      [&](double step) { return ticks_every(step, values, counting, label); }, fits);
}

// Ticks at the grid's first index, 1, and at round indices.
std::vector<axis_tick> index_ticks(int count, counted_from counting, const ticks_check& fits) {
  const auto ticks_at = [&](double step) {
    std::vector<axis_tick> ticks;
    const auto add = [&](int index) {
      const double stored = index - 0.5;  // the cell's centre, from the first edge
      ticks.push_back(
          {counting == counted_from::last_cell ? count - stored : stored, std::to_string(index)});
    };
    add(1);
    const auto every = static_cast<int>(step);
    for (int index = every; index <= count; index += every) {
      if (index > 1) add(index);
    }
    return ticks;
  };
  return fitting(std::max(1.0, nice_step(count, step_kind::any)), step_kind::any, count, ticks_at,
                 fits);
}

}  // namespace

map_axes axes_of(const field_labels& labels, std::span<const double> columns,
                 std::span<const double> rows) {
  // Without coordinates the grid is as defined: its last row is north.
  map_axes axes = index_axes({.rows = static_cast<std::uint32_t>(rows.size()),
                              .columns = static_cast<std::uint32_t>(columns.size())});
  if (labels.placement == grid_placement::curvilinear) {
    axes.reason = map_axes::without_coordinates::curvilinear;
    return axes;
  }
  if (labels.y.found == 0 || labels.x.found == 0 || !names(labels.y, horizontal_axis::latitude) ||
      !names(labels.x, horizontal_axis::longitude)) {
    return axes;
  }
  axes.reason = map_axes::without_coordinates::not_usable;
  std::vector<double> latitudes(rows.begin(), rows.end());
  const std::vector<double> stored(columns.begin(), columns.end());
  // Untrusted values are checked as stored before they are unwrapped.
  if (!is_sound(latitudes, highest_latitude) || !is_finite_within(stored, widest_longitudes)) {
    return axes;
  }
  std::vector<double> longitudes = unwrapped(stored);
  if (!is_sound(longitudes, widest_longitudes + full_circle) ||
      std::fabs(longitudes.back() - longitudes.front()) > full_circle) {
    return axes;
  }
  axes.frame = map_frame::geographic;
  // North up, east right.
  axes.rows =
      latitudes.front() > latitudes.back() ? rows_drawn::first_on_top : rows_drawn::last_on_top;
  axes.columns = longitudes.front() > longitudes.back() ? columns_drawn::first_at_right
                                                        : columns_drawn::first_at_left;
  axes.latitudes = std::move(latitudes);
  axes.longitudes = std::move(longitudes);
  return axes;
}

double cell_aspect(const map_axes& axes) {
  if (axes.frame != map_frame::geographic || axes.latitudes.size() < 2 ||
      axes.longitudes.size() < 2) {
    return 1;
  }
  const double rows = static_cast<double>(axes.latitudes.size() - 1);
  const double columns = static_cast<double>(axes.longitudes.size() - 1);
  const double latitude_step = std::fabs(axes.latitudes.back() - axes.latitudes.front()) / rows;
  const double longitude_step =
      std::fabs(axes.longitudes.back() - axes.longitudes.front()) / columns;
  const double middle = (axes.latitudes.front() + axes.latitudes.back()) / 2;
  const double aspect = longitude_step * std::cos(middle * std::numbers::pi / 180) / latitude_step;
  // Coordinates are checked monotonic: the steps are not zero. A map at a
  // pole keeps its shortest side all the same (figure_layout).
  return std::isfinite(aspect) && aspect > 0 ? aspect : 1;
}

map_axes index_axes(grid_extent grid) {
  map_axes axes;
  axes.grid = grid;
  return axes;
}

int drawn_row(const map_axes& axes, int j) {
  return axes.rows == rows_drawn::first_on_top ? j : static_cast<int>(axes.grid.rows) - 1 - j;
}

int drawn_column(const map_axes& axes, int i) {
  return axes.columns == columns_drawn::first_at_right ? static_cast<int>(axes.grid.columns) - 1 - i
                                                       : i;
}

std::vector<axis_tick> left_ticks(const map_axes& axes, const ticks_check& fits) {
  // Counted from the top edge.
  const counted_from counting =
      axes.rows == rows_drawn::first_on_top ? counted_from::first_cell : counted_from::last_cell;
  if (axes.frame == map_frame::grid_indices) {
    return index_ticks(static_cast<int>(axes.grid.rows), counting, fits);
  }
  return coordinate_ticks(
      axes.latitudes, counting,
      [](double value, double step) { return degrees(value, step, "N", "S"); }, fits);
}

std::vector<axis_tick> bottom_ticks(const map_axes& axes, const ticks_check& fits) {
  // Counted from the left edge.
  const counted_from counting = axes.columns == columns_drawn::first_at_left
                                    ? counted_from::first_cell
                                    : counted_from::last_cell;
  if (axes.frame == map_frame::grid_indices) {
    return index_ticks(static_cast<int>(axes.grid.columns), counting, fits);
  }
  return coordinate_ticks(axes.longitudes, counting, longitude_label, fits);
}

}  // namespace sohc::quicklook
