#include "quicklook/figure_layout.hpp"

#include <cmath>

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
constexpr double map_width_points = panel_width - (2 * margin + left_axis_width + bar_gap +
                                                   bar_width + bar_ticks_width + bar_label_width);
constexpr double map_height_points = map_width_points * ny / nx;
constexpr double statistics_height = 2 * line_height;

double panel_height(statistics_display statistics) {
  return panel_title_height + map_height_points + axis_height +
         (statistics == statistics_display::shown ? statistics_height : 0) + line_height + margin;
}

// One panel alone, two side by side, more in rows of two.
std::size_t columns_for(std::size_t panels) {
  return panels == 1 ? 1 : 2;
}

}  // namespace

double device_unit(figure_format format, int scale) {
  return format == figure_format::png ? nx * scale / map_width_points : 1.0;
}

figure_layout layout_figure(figure_format format, int scale, const figure_shape& shape) {
  const double u = device_unit(format, scale);
  const bool pixels = format == figure_format::png;
  // In a PNG the map lies on whole pixels, scale of them a grid point.
  const auto place = [&](double points) { return pixels ? std::round(points * u) : points * u; };
  const double map_width = pixels ? nx * scale : map_width_points;
  const double map_height = pixels ? ny * scale : map_height_points;
  const std::size_t columns = columns_for(shape.panels);
  const std::size_t rows = (shape.panels + columns - 1) / columns;
  const double height = panel_height(shape.statistics);
  const double statistics = shape.statistics == statistics_display::shown ? statistics_height : 0;

  figure_layout figure{};
  figure.unit = u;
  figure.width = place(static_cast<double>(columns) * panel_width);
  figure.height = place(figure_title_height + static_cast<double>(rows) * height);
  figure.title = {margin * u, 0, figure.width - 2 * margin * u, figure_title_height * u};
  figure.panels.resize(shape.panels);
  for (std::size_t k = 0; k < shape.panels; ++k) {
    const std::size_t column = k % columns;
    const std::size_t row = k / columns;
    const double left = static_cast<double>(column) * panel_width;
    const double top = figure_title_height + static_cast<double>(row) * height;
    panel_layout& p = figure.panels[k];
    p.panel = {left * u, top * u, panel_width * u, height * u};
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
  const double cell_width = panel.map.width / nx;
  const double cell_height = panel.map.height / ny;
  return {panel.map.x + (column + 0.5) * cell_width, panel.map.y + (row + 0.5) * cell_height};
}

}  // namespace sohc::quicklook
