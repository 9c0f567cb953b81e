// Text on a figure: one font (DejaVu Sans), black, anchored at a point of
// its baseline, and cut to the room it has.
#pragma once

#include <cairo.h>

#include <string>

namespace sohc::quicklook {

enum class text_anchor { left, centre, right };

// Between the parts of a figure's title.
inline constexpr const char* title_separator = "  \u00b7  ";

struct text_style {
  double size;  // device units
  bool bold = false;
  // A text cut to its room keeps its end ("...2003-05") instead of its
  // start: for names that differ at the end.
  bool keep_end = false;
};

// Draws `text` (shown text: valid UTF-8) with its baseline at `baseline`,
// its left end, centre or right end at `x`; when `room` is given (> 0) and
// the text is wider, it is cut between characters and ends (or, keeping
// its end, begins) in "...".
void draw_text(cairo_t* cairo, double x, double baseline, const std::string& text,
               const text_style& style, text_anchor anchor = text_anchor::left, double room = 0);

}  // namespace sohc::quicklook
