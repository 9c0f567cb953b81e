// Where everything of the archive's figure goes, in device units, on the
// same page and at the same text sizes as the map figure (figure_layout.hpp):
// at the top the figure's title, then one panel a field drawn, each with
// its title, the plot with the values' axis and its label on its left and
// the time (or the directories) under it; then a line each naming the
// directories that failed and that did not run, where there are any; at
// the bottom the legend. The drawing and the tests both place things
// through these functions.
#pragma once

#include <cstddef>
#include <vector>

#include "quicklook/figure_geometry.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

struct archive_panel_layout {
  box title;        // the panel's title, over the plot
  box value_label;  // the values' label, upright, left of their ticks
  box value_axis;   // tick labels left of the plot
  box plot;         // the series; whole device pixels in a PNG
  box x_axis;       // dates or directory names under the plot
};

struct archive_layout {
  double width, height;
  double unit;  // device units a point
  bool pixels;  // a PNG's: whole pixels
  box title;
  std::vector<archive_panel_layout> panels;
  std::vector<box> name_lines;  // the directories not drawn, a line each
  box legend;

  double text_size(double points) const { return points * unit; }
};

struct archive_shape {
  std::size_t panels;      // 1 to 4
  std::size_t name_lines;  // 0 to 2
};

// The height of the marks of failed directories on the plot's lower edge,
// in points.
inline constexpr double failure_mark_points = 4;

archive_layout layout_archive(figure_format format, int scale, const archive_shape& shape);

// The device x of `position` on an axis that spans `low` to `high` across
// the plot.
double axis_x(const box& plot, double low, double high, double position);

// The values a plot spans, from its lower edge to its upper.
struct value_span {
  double low, high;
};
// The y of `value`; one far outside the span (an infinity, say) is held a
// plot's height beyond the nearer edge.
double value_y(const box& plot, const value_span& span, double value);

}  // namespace sohc::quicklook
