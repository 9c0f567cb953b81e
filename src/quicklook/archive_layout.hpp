// Where everything of the archive's figure goes, in device units, on the
// same page and at the same text sizes as the map figure (figure_layout.hpp):
// at the top the figure's title, then one panel a field, each with its
// title, the plot with the values' axis on its left and the directories'
// axis under it, and at the bottom the legend. The drawing and the tests
// both place things through these functions.
#pragma once

#include <array>
#include <cstddef>

#include "common/grid.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

struct archive_panel_layout {
  box title;           // the panel's title
  box value_axis;      // tick labels left of the plot
  box plot;            // the series; whole device pixels in a PNG
  box directory_axis;  // directory names under the plot
};

struct archive_layout {
  double width, height;
  double unit;  // device units a point
  bool pixels;  // a PNG's: whole pixels
  box title;
  std::array<archive_panel_layout, field_count> panels;
  box legend;

  double text_size(double points) const { return points * unit; }
};

// The height of the marks of failed directories on the plot's lower edge,
// in points.
inline constexpr double failure_mark_points = 4;

archive_layout layout_archive(figure_format format, int scale);

// The x of directory `index` of `count`: the middle of its share of the
// plot's width.
double directory_x(const box& plot, std::size_t index, std::size_t count);

// The values a plot spans, from its lower edge to its upper.
struct value_span {
  double low, high;
};
// The y of `value`; one far outside the span (an infinity, say) is held a
// plot's height beyond the nearer edge.
double value_y(const box& plot, const value_span& span, double value);

}  // namespace sohc::quicklook
