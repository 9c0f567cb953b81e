#include "quicklook/colour_bar_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "quicklook/figure_marks.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/value_ticks.hpp"

namespace sohc::quicklook {
namespace {

// Lengths in points.
constexpr double label_clearance = 1;
// The numbers of ticks tried, from the most wanted to the fewest.
constexpr int tick_counts[] = {5, 3, 2};

void fill_bar(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
              const colour_table& table) {
  const box& bar = panel.colour_bar;
  const double slice = bar.height / static_cast<double>(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    set_colour(cairo, table[k]);
    // A hair of overlap, so no seam shows between slices.
    cairo_rectangle(cairo, bar.x, bar.y + bar.height - (static_cast<double>(k) + 1) * slice,
                    bar.width, slice + slice / 2);
    cairo_fill(cairo);
  }
  // The ends stand for everything beyond the range: triangles in the end colours.
  const double end = panel.colour_bar.y - panel.map.y;
  for (const bool top : {true, false}) {
    set_colour(cairo, top ? table.back() : table.front());
    const double base = top ? bar.y : bar.y + bar.height;
    const double tip = top ? bar.y - end : bar.y + bar.height + end;
    cairo_move_to(cairo, bar.x, base);
    cairo_line_to(cairo, bar.x + bar.width / 2, tip);
    cairo_line_to(cairo, bar.x + bar.width, base);
    cairo_close_path(cairo);
    cairo_fill(cairo);
  }
  cairo_set_source_rgb(cairo, 0, 0, 0);
  draw_frame_around(cairo, bar, frame_line * layout.unit);
}

double widest_label(cairo_t* cairo, const value_ticks& axis, const text_style& style) {
  double widest = 0;
  for (const value_tick& tick : axis.ticks) {
    widest = std::max(widest, text_width(cairo, tick.label, style));
  }
  return widest;
}

// The height of a tick of `value` on the bar.
double tick_height(const box& bar, const colour_range& range, double value) {
  const double fraction =
      range.high > range.low ? (value - range.low) / (range.high - range.low) : 0.5;
  return bar.y + bar.height * (1.0 - fraction);
}

// Whether the labels of `axis` keep apart down the bar.
bool labels_apart(cairo_t* cairo, const value_ticks& axis, const box& bar,
                  const colour_range& range, const text_style& style) {
  std::vector<double> heights;
  std::vector<std::string> labels;
  for (const value_tick& tick : axis.ticks) {
    heights.push_back(tick_height(bar, range, tick.value));
    labels.push_back(tick.label);
  }
  return labels_apart_down_an_edge(cairo, heights, labels, style);
}

// The ticks of the range whose labels fit `room` and keep apart down the
// bar (a short map has a short bar): as many as wanted where they fit, else
// fewer; the fewest where none fit.
value_ticks fitting_ticks(cairo_t* cairo, const colour_range& range, const box& bar,
                          const text_style& style, double room) {
  if (!(range.high > range.low)) return tick_at(range.low);
  value_ticks axis;
  for (const int count : tick_counts) {
    axis = ticks_between(range.low, range.high, count);
    if (widest_label(cairo, axis, style) <= room && labels_apart(cairo, axis, bar, range, style)) {
      break;
    }
  }
  return axis;
}

// The bar's label, upright and reading upwards, its baseline at `baseline_x`,
// centred on the bar's height.
void draw_bar_label(cairo_t* cairo, const panel_layout& panel, const std::string& label,
                    const text_style& style, double baseline_x) {
  cairo_save(cairo);
  cairo_translate(cairo, baseline_x, panel.colour_bar.y + panel.colour_bar.height / 2);
  cairo_rotate(cairo, -M_PI / 2);
  draw_text(cairo, 0, 0, label, style, text_anchor::centre, panel.map.height);
  cairo_restore(cairo);
}

}  // namespace

void draw_colour_bar(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                     const colour_table& table, const colour_range& range,
                     const std::string& units) {
  const double u = layout.unit;
  fill_bar(cairo, layout, panel, table);
  const box& bar = panel.colour_bar;
  const text_style text{layout.text_size(text_points)};
  const text_reach reach = reach_of(cairo, text);
  // The label's baseline in the middle of its column, as a line of text
  // centred there would sit; the tick labels end short of its ascent.
  const double label_baseline = panel.bar_label.x + panel.bar_label.width / 2 + text.size / 3;
  const double labels_x = bar.x + bar.width + (tick_length + 1) * u;
  const double room = label_baseline - reach.above - label_clearance * u - labels_x;
  const auto tick = [&](double y, const std::string& label) {
    stroke_line(cairo, bar.x + bar.width, y, bar.x + bar.width + tick_length * u, y,
                frame_line * u);
    draw_text(cairo, labels_x, tick_label_baseline(y, text), label, text, text_anchor::left, room);
  };
  // A field without a value has no scale: the bar says so in its label.
  if (range.empty) {
    draw_bar_label(cairo, panel, "no value", text, label_baseline);
    return;
  }
  const value_ticks axis = fitting_ticks(cairo, range, bar, text, room);
  for (const value_tick& t : axis.ticks) tick(tick_height(bar, range, t.value), t.label);
  std::string label = power_text(axis.power);
  if (!label.empty() && !units.empty()) label += ' ';
  label += units;
  if (!label.empty()) draw_bar_label(cairo, panel, label, text, label_baseline);
}

}  // namespace sohc::quicklook
