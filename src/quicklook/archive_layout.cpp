/*
 * Places the parts of the figure and maps data into a plot. Heights are summed in points from the
 * top of the page down and turned into device units only when a box is made, so rounding never
 * builds up from panel to panel. In a PNG the page size and the plot edges are rounded, and the
 * boxes beside a plot are fitted to those edges.
 */
#include "quicklook/archive_layout.hpp"

#include <algorithm>
#include <cmath>

namespace sohc::quicklook {
namespace {

// Widths across the page, and heights down it, in points.
constexpr double margin = 4;
constexpr double value_label_width = 10;
constexpr double value_axis_width = 34;
constexpr double right_margin = 10;
constexpr double figure_title_height = 14;
constexpr double panel_title_height = 13;
constexpr double plot_height = 88;
constexpr double x_axis_height = 12;
constexpr double panel_gap = 3;
constexpr double name_line_height = 10;
constexpr double legend_height = 12;
// 13 + 88 + 12 + 3 = 116 points from one panel's top to the next.
constexpr double panel_height = panel_title_height + plot_height + x_axis_height + panel_gap;

}  // namespace

archive_layout layout_archive(figure_format format, int scale, const archive_shape& shape) {
  const double u = device_unit(format, scale);
  const bool pixels = format == figure_format::png;
  // In a PNG the plot lies on whole pixels.
  const auto place = [&](double points) { return pixels ? std::round(points * u) : points * u; };
  const auto panels = static_cast<double>(shape.panels);
  const auto name_lines = static_cast<double>(shape.name_lines);
  archive_layout figure{};
  figure.unit = u;
  figure.pixels = pixels;
  figure.width = place(page_width_points);
  // Two panels and one name line take 14 + 232 + 10 + 12 = 268 points.
  figure.height = place(figure_title_height + panels * panel_height +
                        name_lines * name_line_height + legend_height);
  figure.title = {margin * u, 0, figure.width - 2 * margin * u, figure_title_height * u};
  const double plot_left = place(margin + value_label_width + value_axis_width);
  // Both edges are rounded and then subtracted; rounding the width itself could leave the right
  // edge between pixels.
  const double plot_width = place(page_width_points - right_margin) - plot_left;
  figure.panels.resize(shape.panels);
  for (std::size_t k = 0; k < shape.panels; ++k) {
    const double top = figure_title_height + static_cast<double>(k) * panel_height;
    archive_panel_layout& p = figure.panels[k];
    p.title = {plot_left, top * u, plot_width, panel_title_height * u};
    const double plot_top = place(top + panel_title_height);
    const double plot_bottom = place(top + panel_title_height + plot_height);
    p.plot = {plot_left, plot_top, plot_width, plot_bottom - plot_top};
    p.value_label = {margin * u, plot_top, value_label_width * u, p.plot.height};
    // Takes whatever lies between the label and the rounded plot edge, so no gap or overlap
    // appears there.
    p.value_axis = {p.value_label.right(), plot_top, plot_left - p.value_label.right(),
                    p.plot.height};
    p.x_axis = {plot_left, plot_bottom, plot_width, x_axis_height * u};
  }
  // Goes on in points where the last panel ends, by the same sum as the page height: with two
  // panels and one name line, the line starts at 246 and the legend fills 256 to 268.
  double below = figure_title_height + panels * panel_height;
  for (std::size_t k = 0; k < shape.name_lines; ++k) {
    figure.name_lines.push_back({plot_left, below * u, plot_width, name_line_height * u});
    below += name_line_height;
  }
  figure.legend = {plot_left, below * u, plot_width, legend_height * u};
  return figure;
}

// `low` falls on the left edge and `high` on the right, so the two must differ. Nothing is
// clamped: a position outside them lands outside the plot.
double axis_x(const box& plot, double low, double high, double position) {
  return plot.x + (position - low) / (high - low) * plot.width;
}

double value_y(const box& plot, const value_span& span, double value) {
  const double width = span.high - span.low;
  // For a span of 0 to 10 values are held to -10 to 20, so infinity lands one plot height above
  // the top edge. The coordinate stays finite, and a line towards it still leaves the plot.
  const double held = std::clamp(value, span.low - width, span.high + width);
  return plot.y + plot.height * ((span.high - held) / width);
}

}  // namespace sohc::quicklook
