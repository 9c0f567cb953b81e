#include "quicklook/archive_layout.hpp"

#include <algorithm>
#include <cmath>

namespace sohc::quicklook {
namespace {

// Widths across the page, and heights down it, in points.
constexpr double margin = 4;
constexpr double value_axis_width = 36;
constexpr double right_margin = 10;
constexpr double figure_title_height = 14;
constexpr double panel_title_height = 13;
constexpr double plot_height = 88;
constexpr double directory_axis_height = 12;
constexpr double panel_gap = 3;
constexpr double legend_height = 12;
constexpr double panel_height =
    panel_title_height + plot_height + directory_axis_height + panel_gap;

}  // namespace

archive_layout layout_archive(figure_format format, int scale) {
  const double u = device_unit(format, scale);
  const bool pixels = format == figure_format::png;
  // In a PNG the plot lies on whole pixels.
  const auto place = [&](double points) { return pixels ? std::round(points * u) : points * u; };
  archive_layout figure{};
  figure.unit = u;
  figure.pixels = pixels;
  figure.width = place(page_width_points);
  figure.height = place(figure_title_height + field_count * panel_height + legend_height);
  figure.title = {margin * u, 0, figure.width - 2 * margin * u, figure_title_height * u};
  const double plot_left = place(margin + value_axis_width);
  const double plot_width = place(page_width_points - right_margin) - plot_left;
  for (std::size_t k = 0; k < field_count; ++k) {
    const double top = figure_title_height + static_cast<double>(k) * panel_height;
    archive_panel_layout& p = figure.panels[k];
    p.title = {plot_left, top * u, plot_width, panel_title_height * u};
    const double plot_top = place(top + panel_title_height);
    const double plot_bottom = place(top + panel_title_height + plot_height);
    p.plot = {plot_left, plot_top, plot_width, plot_bottom - plot_top};
    p.value_axis = {margin * u, plot_top, plot_left - margin * u, p.plot.height};
    p.directory_axis = {plot_left, plot_bottom, plot_width, directory_axis_height * u};
  }
  const double legend_top = figure_title_height + field_count * panel_height;
  figure.legend = {plot_left, legend_top * u, plot_width, legend_height * u};
  return figure;
}

double directory_x(const box& plot, std::size_t index, std::size_t count) {
  return plot.x + (static_cast<double>(index) + 0.5) * plot.width / static_cast<double>(count);
}

double value_y(const box& plot, const value_span& span, double value) {
  const double width = span.high - span.low;
  const double held = std::clamp(value, span.low - width, span.high + width);
  return plot.y + plot.height * ((span.high - held) / width);
}

}  // namespace sohc::quicklook
