/*
 * Draws the whole figure of an archive onto a cairo context: a white page, the title, one panel
 * per field, the lines naming failed and unrun directories, and the legend. The layout supplies
 * the boxes and the scale from points to page units, while the content supplies the series, the
 * axis, the labels and the parts to show. In a panel, a plot frame built from the values' span and
 * the shared axis turns values and directories into page coordinates for the axes and the plot
 * alike. Painting order matters, as later strokes cover earlier ones: background first, grid lines
 * before the data, the panel's outline last.
 */
#include "quicklook/archive_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quicklook/figure_marks.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/value_ticks.hpp"

namespace sohc::quicklook {
namespace {

// Lengths in points.
constexpr double directory_label_slot = 45;
// Added to the widest label's width when labels are counted, so that neighbouring dates keep some
// space between them.
constexpr double date_label_gap = 6;
constexpr double legend_swatch = 10;
constexpr double legend_gap = 3;
// The thicknesses of the two line-like swatches; the filled ones take theirs from the text size in
// draw_legend.
constexpr double mean_swatch = 0.8;
constexpr double extremes_swatch = 0.4;
constexpr double minor_tick_share = 0.5;  // of a tick's length

constexpr int wanted_value_ticks = 5;
// The limit on listed names even where the line has room for more; the rest are only counted.
constexpr std::size_t most_names = 8;
constexpr rgb grid_colour{230, 230, 230};

// The widest a label of a date axis is: a month's.
constexpr const char* widest_date_label = "0000-00";

text_style plain_text(const archive_layout& layout) {
  return text_style{layout.text_size(text_points)};
}

// Leaves its colour and line width set on the context, so whatever is drawn next must not count on
// the earlier ones.
void stroke_grid_line(cairo_t* cairo, const archive_layout& layout, const plot_frame& frame,
                      double y) {
  set_colour(cairo, grid_colour);
  cairo_set_line_width(cairo, frame_line * layout.unit);
  cairo_move_to(cairo, frame.plot.x, y);
  cairo_line_to(cairo, frame.plot.right(), y);
  cairo_stroke(cairo);
}

// The values' label, upright and reading upwards, centred on the plot.
void draw_value_label(cairo_t* cairo, const archive_layout& layout,
                      const archive_panel_layout& panel, const std::string& label) {
  const text_style text = plain_text(layout);
  cairo_save(cairo);
  // The origin moves to the label's place before the turn, so the text can be drawn at 0, 0. Once
  // turned, the letters rise towards the left of the page, and a baseline a third of the text size
  // right of the middle roughly centres them in the box. The text runs along the plot's height,
  // which is therefore its width limit.
  cairo_translate(cairo, panel.value_label.x + panel.value_label.width / 2 + text.size / 3,
                  panel.plot.y + panel.plot.height / 2);
  cairo_rotate(cairo, -M_PI / 2);
  draw_text(cairo, 0, 0, label, text, text_anchor::centre, panel.plot.height);
  cairo_restore(cairo);
}

// Ticks, grid lines and labels of the values; the power of ten of the
// labels over them, in the title's line.
void draw_value_axis(cairo_t* cairo, const archive_layout& layout,
                     const archive_panel_layout& panel, const plot_frame& frame,
                     double title_baseline) {
  const double u = layout.unit;
  const text_style text = plain_text(layout);
  // Labels end one point left of the ticks; what lies between there and the left edge of the axis
  // box is the room they get.
  const double label_right = frame.plot.x - (tick_length + 1) * u;
  // A span of no height, as when all drawn values are equal, has no distance to divide into steps,
  // so it gets a single tick at its value.
  const value_ticks axis = frame.span.high > frame.span.low
                               ? ticks_between(frame.span.low, frame.span.high, wanted_value_ticks)
                               : tick_at(frame.span.low);
  for (const value_tick& tick : axis.ticks) {
    const double y = frame.y(tick.value);
    stroke_grid_line(cairo, layout, frame, y);
    stroke_line(cairo, frame.plot.x - tick_length * u, y, frame.plot.x, y, frame_line * u);
    draw_text(cairo, label_right, tick_label_baseline(y, text), tick.label, text,
              text_anchor::right, label_right - panel.value_axis.x);
  }
  draw_text(cairo, label_right, title_baseline, power_text(axis.power), text, text_anchor::right,
            label_right - panel.value_axis.x);
}

// Ticks at years or months under the plot, labelled as many as fit.
void draw_date_axis(cairo_t* cairo, const archive_layout& layout, const plot_frame& frame,
                    const box& axis_box) {
  const double u = layout.unit;
  const text_style text = plain_text(layout);
  const double slot = text_width(cairo, widest_date_label, text) + date_label_gap * u;
  // At least one label is asked for, however narrow the plot. With a plot 400 wide and a slot of
  // 50, 8 are allowed; over 120 months a yearly step would need 10, so date_ticks labels every
  // second year and returns the years between with empty labels, drawn here as half-length ticks.
  const auto most_labels = static_cast<std::size_t>(std::max(1.0, frame.plot.width / slot));
  const archive_axis& axis = *frame.axis;
  for (const date_tick& tick : date_ticks(axis.low, axis.high, most_labels)) {
    const double x = axis_x(frame.plot, axis.low, axis.high, static_cast<double>(tick.month));
    const double length = tick.label.empty() ? minor_tick_share * tick_length : tick_length;
    stroke_line(cairo, x, axis_box.y, x, axis_box.y + length * u, frame_line * u);
    if (tick.label.empty()) continue;
    // A label at the plot's end that would leave the page is left out.
    const double half = text_width(cairo, tick.label, text) / 2;
    // Measured against the page and not the plot, so a label may overhang the plot's edge. The
    // tick itself is already drawn and stays.
    if (x - half < 0 || x + half > layout.width) continue;
    draw_text(cairo, x, axis_box.y + tick_length * u + text.size, tick.label, text,
              text_anchor::centre);
  }
}

// Directory labels under the plot, as many as fit: every step-th
// directory, the step 1, 2 or 5 times a power of ten.
void draw_directory_axis(cairo_t* cairo, const archive_layout& layout, const plot_frame& frame,
                         const std::vector<std::string>& labels, const box& axis_box) {
  const double u = layout.unit;
  const std::size_t count = frame.axis->order.size();
  const auto fitting = std::max(1.0, std::floor(frame.plot.width / (directory_label_slot * u)));
  const auto directories = static_cast<double>(count);
  // The step must be at least 1, or the loop below would not advance; when every directory fits,
  // it is 1 without asking nice_step.
  const auto step =
      directories <= fitting
          ? std::size_t{1}
          : static_cast<std::size_t>(nice_step(directories, static_cast<int>(fitting)));
  // A label may take 95% of the distance to the next labelled directory: on a plot 450 wide with
  // 30 directories and a step of 5, that is 71.25. The count is not zero here, as draw_panel skips
  // the axis when the order is empty.
  const double room = 0.95 * static_cast<double>(step) * frame.plot.width / directories;
  text_style text = plain_text(layout);
  text.kept = kept_end::end;
  // On an axis of list places the order is the list's own, so `i` serves both as the place along
  // the axis and as the index of the label.
  for (std::size_t i = 0; i < count; i += step) {
    const double x = frame.x(i);
    stroke_line(cairo, x, axis_box.y, x, axis_box.y + tick_length * u, frame_line * u);
    draw_text(cairo, x, axis_box.y + tick_length * u + text.size, labels[i], text,
              text_anchor::centre, room);
  }
}

// The title's baseline is worked out once and handed to the value axis, so the power of ten stands
// on the same line as the title.
void draw_panel(cairo_t* cairo, const archive_layout& layout, const archive_panel_layout& panel,
                const archive_content& content, const archive_panel_content& field) {
  const double u = layout.unit;
  const text_style title{layout.text_size(panel_title_points), font_weight::bold};
  const double title_baseline =
      baseline_over_tick_labels(cairo, panel.plot.y, title, plain_text(layout));
  draw_text(cairo, panel.title.x, title_baseline, field.title, title, text_anchor::left,
            panel.title.width);
  draw_value_label(cairo, layout, panel, field.value_label);
  // Without any value to draw there is no span; 0 to 1 stands in so that the frame can still be
  // built and the x axis drawn, while the value axis and plot give way to a message.
  const std::optional<value_span> span = span_of(field.values, content.parts);
  const plot_frame frame =
      frame_of(layout, panel.plot, span.value_or(value_span{0, 1}), *content.axis);
  // The value axis comes first because it draws the grid lines, which the data must cover.
  if (span) {
    draw_value_axis(cairo, layout, panel, frame, title_baseline);
    draw_plot(cairo, frame, *content.series, field.values, content.parts);
  } else {
    draw_text(cairo, panel.plot.x + panel.plot.width / 2, panel.plot.y + panel.plot.height / 2,
              content.series->directories.empty() ? "no directory" : "no value drawn",
              plain_text(layout), text_anchor::centre);
  }
  if (!content.axis->order.empty()) {
    if (content.axis->kind == axis_kind::dates) {
      draw_date_axis(cairo, layout, frame, panel.x_axis);
    } else {
      draw_directory_axis(cairo, layout, frame, content.labels, panel.x_axis);
    }
  }
  cairo_set_source_rgb(cairo, 0, 0, 0);
  draw_frame_around(cairo, panel.plot, frame_line * u);
}

// "failed (3): 1912-05, 1950-02, 1999-12": the first names of the
// directories with `outcome`, in the list's order, as many as fit the line
// with the count of the others.
std::string names_line(cairo_t* cairo, const archive_layout& layout, const box& line,
                       const archive_content& content, run_outcome outcome, const char* what,
                       std::size_t count) {
  const std::string start = std::string(what) + " (" + std::to_string(count) + "): ";
  std::string names;
  std::size_t named = 0;
  // The full line for a given list of names, including the count of those left out: 8 names of 12
  // failures end in " and 4 more". `count` must not be less than the number of directories with
  // the outcome, or the unsigned difference would wrap.
  const auto with_rest = [&](const std::string& listed, std::size_t listed_count) {
    const std::size_t rest = count - listed_count;
    return start + listed + (rest == 0 ? "" : " and " + std::to_string(rest) + " more");
  };
  const archive_series& series = *content.series;
  for (std::size_t i = 0; i < series.directories.size() && named < most_names; ++i) {
    if (series.outcomes[i] != outcome) continue;
    const std::string longer = names + (named == 0 ? "" : ", ") + content.labels[i];
    // The candidate is measured together with its ending, so that the ending fits too. The search
    // stops at the first name too long instead of trying shorter ones behind it, which keeps the
    // names a run from the start of the list.
    if (text_width(cairo, with_rest(longer, named + 1), plain_text(layout)) > line.width) break;
    names = longer;
    ++named;
  }
  return with_rest(names, named);
}

void draw_name_lines(cairo_t* cairo, const archive_layout& layout, const archive_content& content) {
  const archive_series& series = *content.series;
  std::size_t line = 0;
  const auto draw = [&](run_outcome outcome, const char* what, std::size_t count) {
    // An outcome with no directories takes no line, so "not run" moves up to the first line when
    // nothing failed. Lines beyond those the layout provides are dropped.
    if (count == 0 || line >= layout.name_lines.size()) return;
    const box& where = layout.name_lines[line++];
    draw_text(cairo, where.x, where.y + where.height * 0.7,
              names_line(cairo, layout, where, content, outcome, what, count), plain_text(layout),
              text_anchor::left, where.width);
  };
  draw(run_outcome::failed, "failed", series.failures);
  draw(run_outcome::not_run, "not run", series.not_run);
}

// One entry of the legend, in the room left of `right`; returns where the
// next goes.
double legend_entry(cairo_t* cairo, const archive_layout& layout, double x, double baseline,
                    const rgb& colour, double thickness, const std::string& words) {
  const double u = layout.unit;
  const text_style text = plain_text(layout);
  const double room = layout.legend.right() - x - (legend_swatch + legend_gap / 2) * u;
  // With no room left, `x` comes back unchanged and the entry is skipped whole, swatch included,
  // so no swatch stands without words.
  if (room <= 0) return x;
  // The swatch is centred a third of the text size above the baseline, near the middle of the
  // letters, whatever its thickness.
  const double middle = baseline - text.size / 3;
  set_colour(cairo, colour);
  cairo_rectangle(cairo, x, middle - thickness / 2, legend_swatch * u, thickness);
  cairo_fill(cairo);
  x += (legend_swatch + legend_gap / 2) * u;
  const double width = draw_text(cairo, x, baseline, words, text, text_anchor::left, room);
  return x + width + 3 * legend_gap * u;
}

void draw_legend(cairo_t* cairo, const archive_layout& layout, const archive_content& content) {
  const double u = layout.unit;
  const double baseline = layout.legend.y + layout.legend.height * 0.7;
  const double swatch = text_points * 0.8 * u;
  // Each entry starts where the one before it ended, so parts that are not drawn leave no hole in
  // the legend.
  double x = layout.legend.x;
  const bool anomalies = content.values == archive_values::anomalies;
  const std::string mean =
      content.series->weighting == mean_weighting::by_area ? "area-weighted mean" : "mean";
  if (content.parts.has(series_part::mean)) {
    // Only the mean's own entry speaks of anomalies; the band's wording stays the same for both
    // kinds of values.
    x = legend_entry(cairo, layout, x, baseline, mean_colour, mean_swatch * u,
                     anomalies ? mean + " minus the mean of its calendar month" : mean);
  }
  if (content.parts.has(series_part::band)) {
    x = legend_entry(cairo, layout, x, baseline, band_colour, swatch,
                     mean + " \u00b1 1 standard deviation");
  }
  if (content.parts.has(series_part::range)) {
    x = legend_entry(cairo, layout, x, baseline, extremes_colour, extremes_swatch * u,
                     "minimum and maximum");
  }
  if (content.series->failures > 0) {
    x = legend_entry(cairo, layout, x, baseline, failure_colour, swatch, "failed");
  }
  if (content.series->not_run > 0) {
    legend_entry(cairo, layout, x, baseline, not_run_colour, swatch, "not run");
  }
}

}  // namespace

// The number of lines draw_name_lines fills, given the room: 0, 1 or 2. The two must test the same
// counts, or a line would be missing or left blank.
std::size_t name_lines_of(const archive_series& series) {
  return std::size_t{series.failures > 0} + std::size_t{series.not_run > 0};
}

// The layout needs at least as many panels as the content, since they are paired by index, and the
// content's series and axis pointers must be set, as they are followed without a check.
void draw_archive(cairo_t* cairo, const archive_layout& layout, const archive_content& content) {
  // The background replaces whatever the surface held: a plain fill.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  // Back to ordinary blending, so that what follows is laid over the white page.
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  draw_text(cairo, layout.title.x, layout.title.y + layout.title.height * 0.75, content.title,
            text_style{layout.text_size(figure_title_points), font_weight::bold}, text_anchor::left,
            layout.title.width);
  for (std::size_t k = 0; k < content.panels.size(); ++k) {
    draw_panel(cairo, layout, layout.panels[k], content, content.panels[k]);
  }
  draw_name_lines(cairo, layout, content);
  draw_legend(cairo, layout, content);
}

}  // namespace sohc::quicklook
