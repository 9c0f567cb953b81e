#include "quicklook/figure_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/grid.hpp"

namespace sohc::quicklook {
namespace {

// Widths across a panel, and heights down it, in points.
constexpr double margin = 4;
constexpr double left_axis_width = 24;
constexpr double bar_gap = 5;
constexpr double bar_width = 6;
constexpr double bar_ticks_width = 24;
constexpr double bar_label_width = 10;
constexpr double bar_end = 4;  // the end markers above and below the bar
constexpr double figure_title_height = 14;
constexpr double panel_title_height = 13;
constexpr double axis_height = 10;
constexpr double line_height = 9;

constexpr double panel_width = page_width_points / 2;
// A map's longer side: the width of sohc_stats's window's map.
constexpr double longest_map_side = panel_width - (2 * margin + left_axis_width + bar_gap +
                                                   bar_width + bar_ticks_width + bar_label_width);
// A map's shorter side at least: a colour bar with its ends and three
// labels, and two labels along the edge.
constexpr double shortest_map_side = 30;
constexpr double statistics_height = 2 * line_height;

// The size of a map of `grid` in points, each cell `aspect` times as wide
// as it is high.
struct map_size {
  double width, height;
};
map_size map_points(grid_extent grid, double aspect) {
  const auto rows = static_cast<double>(std::max(grid.rows, 1U));
  const double columns = static_cast<double>(std::max(grid.columns, 1U)) * aspect;
  if (rows <= columns) {
    return {longest_map_side, std::max(longest_map_side * rows / columns, shortest_map_side)};
  }
  return {std::max(longest_map_side * columns / rows, shortest_map_side), longest_map_side};
}

// The pixels along the longer side of a map of `grid` in a PNG at `scale`:
// whole pixels a grid point, the most that keep the map no longer than the
// window's, at least one; no more than the bound unless the window's are.
std::uint64_t longer_side_pixels(grid_extent grid, int scale) {
  const auto window = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(scale);
  const std::uint64_t points = std::max({grid.rows, grid.columns, 1U});
  const std::uint64_t whole = points * std::max<std::uint64_t>(1, window / points);
  return std::min(whole, std::max<std::uint64_t>(largest_map_pixels, window));
}

// Device units a point for a figure of these maps: in a PNG, the pixels of
// the map that needs the most, along its longer side.
double unit_for(figure_format format, int scale, const std::vector<grid_extent>& maps) {
  if (format != figure_format::png || maps.empty()) return device_unit(format, scale);
  std::uint64_t pixels = 0;
  for (const grid_extent grid : maps) pixels = std::max(pixels, longer_side_pixels(grid, scale));
  return static_cast<double>(pixels) / longest_map_side;
}

double panel_height(double map_height, statistics_display statistics) {
  return panel_title_height + map_height + axis_height +
         (statistics == statistics_display::shown ? statistics_height : 0) + line_height + margin;
}

// One panel alone, two side by side, more in rows of two.
std::size_t columns_for(std::size_t panels) {
  return panels == 1 ? 1 : 2;
}

}  // namespace

figure_shape window_shape(std::size_t panels, statistics_display statistics) {
  return {.maps = std::vector<grid_extent>(panels, window_grid), .statistics = statistics};
}

figure_shape default_figure_shape() {
  return window_shape(4, statistics_display::shown);
}

double device_unit(figure_format format, int scale) {
  return format == figure_format::png ? nx * scale / longest_map_side : 1.0;
}

// The map of panel k's size in points.
map_size map_points(const figure_shape& shape, std::size_t k) {
  return map_points(shape.maps[k], k < shape.cell_aspects.size() ? shape.cell_aspects[k] : 1.0);
}

figure_layout layout_figure(figure_format format, int scale, const figure_shape& shape) {
  const double u = unit_for(format, scale, shape.maps);
  const bool pixels = format == figure_format::png;
  // In a PNG the map lies on whole pixels.
  const auto place = [&](double points) { return pixels ? std::round(points * u) : points * u; };
  const std::size_t panels = shape.maps.size();
  const std::size_t columns = columns_for(panels);
  const double statistics = shape.statistics == statistics_display::shown ? statistics_height : 0;
  // Each row of panels as high as its highest map makes a panel.
  std::vector<double> row_heights((panels + columns - 1) / columns, 0.0);
  for (std::size_t k = 0; k < panels; ++k) {
    const double height = panel_height(map_points(shape, k).height, shape.statistics);
    row_heights[k / columns] = std::max(row_heights[k / columns], height);
  }
  double rows_height = 0;
  for (const double height : row_heights) rows_height += height;

  figure_layout figure{};
  figure.unit = u;
  figure.width = place(static_cast<double>(columns) * panel_width);
  figure.height = place(figure_title_height + rows_height);
  figure.title = {margin * u, 0, figure.width - 2 * margin * u, figure_title_height * u};
  figure.panels.resize(panels);
  double rows_above = 0;
  for (std::size_t k = 0; k < panels; ++k) {
    const std::size_t column = k % columns;
    const std::size_t row = k / columns;
    if (column == 0 && row > 0) rows_above += row_heights[row - 1];
    const double left = static_cast<double>(column) * panel_width;
    const double top = figure_title_height + rows_above;
    const map_size size = map_points(shape, k);
    const double map_width = pixels ? std::round(size.width * u) : size.width;
    const double map_height = pixels ? std::round(size.height * u) : size.height;
    panel_layout& p = figure.panels[k];
    p.grid = shape.maps[k];
    p.panel = {left * u, top * u, panel_width * u, row_heights[row] * u};
    p.title = {(left + margin) * u, top * u, (panel_width - 2 * margin) * u,
               panel_title_height * u};
    p.map = {place(left + margin + left_axis_width), place(top + panel_title_height), map_width,
             map_height};
    p.left_axis = {(left + margin) * u, p.map.y, p.map.x - (left + margin) * u, map_height};
    p.bottom_axis = {p.map.x, p.map.y + map_height, map_width, axis_height * u};
    p.colour_bar = {p.map.x + map_width + bar_gap * u, p.map.y + bar_end * u, bar_width * u,
                    map_height - 2 * bar_end * u};
    p.bar_ticks = {p.colour_bar.x + bar_width * u, p.map.y, bar_ticks_width * u, map_height};
    p.bar_label = {p.bar_ticks.x + bar_ticks_width * u, p.map.y, bar_label_width * u, map_height};
    const double text_left = (left + margin) * u;
    const double text_width = (panel_width - 2 * margin) * u;
    p.statistics = {text_left, p.bottom_axis.y + p.bottom_axis.height, text_width, statistics * u};
    p.legend = {text_left, p.statistics.y + p.statistics.height, text_width, line_height * u};
  }
  return figure;
}

point cell_centre(const panel_layout& panel, int column, int row) {
  const double cell_width = panel.map.width / panel.grid.columns;
  const double cell_height = panel.map.height / panel.grid.rows;
  return {panel.map.x + (column + 0.5) * cell_width, panel.map.y + (row + 0.5) * cell_height};
}

}  // namespace sohc::quicklook
