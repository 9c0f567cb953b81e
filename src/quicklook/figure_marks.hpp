// The marks every figure draws alike: colours, lines, frames and the ticks
// of a value axis.
#pragma once

#include <cairo.h>

#include <string>

#include "quicklook/colour_map.hpp"
#include "quicklook/figure_layout.hpp"

namespace sohc::quicklook {

// Lengths in points.
inline constexpr double tick_length = 2;
inline constexpr double frame_line = 0.5;

void set_colour(cairo_t* cairo, const rgb& colour);

// A black line of `width` device units.
void stroke_line(cairo_t* cairo, double x0, double y0, double x1, double y1, double width);

// A frame just outside `area`, so that it hides nothing drawn at its edges,
// in the current source.
void draw_frame_around(cairo_t* cairo, const box& area, double line_width);

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about
// `parts` parts.
double nice_step(double span, int parts);

// `value`, a multiple of `step`, with the decimals the step needs.
std::string tick_label(double value, double step);

// The multiples of `step` from `low` to `high`, counted in whole steps, so
// that no rounding error adds up: the first is first_tick, there are
// tick_count of them.
struct tick_run {
  double first;  // in steps
  int count;
};
tick_run ticks_between(double low, double high, double step);

}  // namespace sohc::quicklook
