// Text on a figure: one font (DejaVu Sans), black, anchored at a point of
// its baseline, and cut to the room it has. Every text a figure draws goes
// through here, so that the boxes it covers can be listed and checked
// against each other.
#pragma once

#include <cairo.h>

#include <limits>
#include <string>
#include <vector>

#include "quicklook/figure_geometry.hpp"

namespace sohc::quicklook {

enum class text_anchor { left, centre, right };

// Between the parts of a figure's title.
inline constexpr const char* title_separator = "  \u00b7  ";

// Which end of a text too long for its room stays.
enum class kept_end { start, end };

enum class font_weight { normal, bold };

struct text_style {
  double size;  // device units
  font_weight weight = font_weight::normal;
  // A directory's name keeps its end ("...2003-05"): names differ there.
  kept_end kept = kept_end::start;
};

// Draws `text` (shown text: valid UTF-8) with its baseline at `baseline`,
// its left end, centre or right end at `x`; when the text is wider than
// `room`, it is cut between characters and ends (or, keeping its end,
// begins) in "...", and where not even that fits nothing is drawn. Returns
// the width drawn.
double draw_text(cairo_t* cairo, double x, double baseline, const std::string& text,
                 const text_style& style, text_anchor anchor = text_anchor::left,
                 double room = std::numeric_limits<double>::infinity());

// The width `text` takes in `style`, as draw_text draws it uncut.
double text_width(cairo_t* cairo, const std::string& text, const text_style& style);

// How far any text in `style` may reach above its baseline and below it:
// the font's ascent and descent, which the layout keeps apart.
struct text_reach {
  double above, below;
};
text_reach reach_of(cairo_t* cairo, const text_style& style);
// How far the ink of `text` in `style` rises above its baseline and falls
// below it.
text_reach ink_reach_of(cairo_t* cairo, const std::string& text, const text_style& style);

// Whether labels in `style` at these heights on a vertical edge (device y,
// in order down or up the edge), each on a baseline a third of its size
// below its height, keep their ink apart by a quarter of their size.
bool labels_apart_down_an_edge(cairo_t* cairo, const std::vector<double>& heights,
                               const std::vector<std::string>& labels, const text_style& style);

// The baseline of a tick label beside a tick at `y`: a third of the text's
// size below it, which centres digits on the tick.
inline double tick_label_baseline(double y, const text_style& style) {
  return y + style.size / 3;
}

// The lowest baseline for a line in `style` above an `edge` that has tick
// labels in `labels` on it, whose descenders still clear the tallest of
// them at the edge.
double baseline_over_tick_labels(cairo_t* cairo, double edge, const text_style& style,
                                 const text_style& labels);

// The device box the ink of a drawn text covers, however it is turned.
struct text_box {
  box area;
  std::string text;
};

// The figure's font found and opened ahead of drawing, in both weights:
// fontconfig reads its configuration and matches the family, and the font
// files are opened, while the caller waits for something else (the
// reader). Figures drawn while it lives reuse them; what they draw is the
// same either way.
class fonts_ready {
 public:
  fonts_ready();
  fonts_ready(const fonts_ready&) = delete;
  fonts_ready& operator=(const fonts_ready&) = delete;
  ~fonts_ready();

 private:
  std::vector<cairo_scaled_font_t*> fonts_;
};

// From now on every text drawn on `cairo` adds its box to `boxes`, which
// must outlive the drawing: the figure's layout is checked with them.
void record_text_boxes(cairo_t* cairo, std::vector<text_box>& boxes);

}  // namespace sohc::quicklook
