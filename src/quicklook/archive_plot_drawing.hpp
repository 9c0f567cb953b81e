// The inside of one plot of the archive's figure: a field's series along
// the archive's axis (the band of one standard deviation either side of
// the mean, the minimum and maximum as thin lines, the mean), broken at
// every value not drawn and every gap, and the directories that failed or
// did not run marked on the plot's lower edge.
#pragma once

#include <cairo.h>

#include <cstddef>

#include "quicklook/archive_axis.hpp"
#include "quicklook/archive_layout.hpp"
#include "quicklook/archive_values.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/figure_options.hpp"
#include "quicklook/summary_series.hpp"

namespace sohc::quicklook {

inline constexpr rgb band_colour{198, 219, 239};
inline constexpr rgb mean_colour{8, 81, 156};
inline constexpr rgb extremes_colour{140, 140, 140};
inline constexpr rgb failure_colour{215, 48, 39};
inline constexpr rgb not_run_colour{253, 174, 97};

struct plot_frame {
  box plot;
  value_span span;
  const archive_axis* axis;
  // Columns of the plot that each draw their directories as one extent
  // (a PNG's pixels, a fine grid of a page); none where every directory
  // has a column of its own, and lines are drawn through the values.
  std::size_t columns;
  double lone_half_width;  // of the stroke of a value alone
  double unit;             // device units a point

  double x(std::size_t directory) const {
    return axis_x(plot, axis->low, axis->high, axis->x[directory]);
  }
  double y(double value) const { return value_y(plot, span, value); }
};

// The frame of `plot` for the directories along `axis`.
plot_frame frame_of(const archive_layout& layout, const box& plot, const value_span& span,
                    const archive_axis& axis);

// The parts of `values` chosen, then the marks of directories not run.
void draw_plot(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
               const plotted_field& values, const series_parts& parts);

}  // namespace sohc::quicklook
