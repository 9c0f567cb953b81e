#include "quicklook/figure_marks.hpp"

namespace sohc::quicklook {

void set_colour(cairo_t* cairo, const rgb& c) {
  cairo_set_source_rgb(cairo, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// Swappable by type, not by meaning: x then y, from then to.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void stroke_line(cairo_t* cairo, double x0, double y0, double x1, double y1, double width) {
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_set_line_width(cairo, width);
  cairo_move_to(cairo, x0, y0);
  cairo_line_to(cairo, x1, y1);
  cairo_stroke(cairo);
}

// Filled as a ring rather than stroked: a stroke's edges bleed a little
// into what it frames.
void draw_frame_around(cairo_t* cairo, const box& area, double line_width) {
  cairo_save(cairo);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cairo, area.x - line_width, area.y - line_width, area.width + 2 * line_width,
                  area.height + 2 * line_width);
  cairo_rectangle(cairo, area.x, area.y, area.width, area.height);
  cairo_fill(cairo);
  cairo_restore(cairo);
}

}  // namespace sohc::quicklook
