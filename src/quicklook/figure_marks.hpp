// The marks every figure draws alike: colours, lines and frames.
#pragma once

#include <cairo.h>

#include "quicklook/colour_map.hpp"
#include "quicklook/figure_geometry.hpp"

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

}  // namespace sohc::quicklook
