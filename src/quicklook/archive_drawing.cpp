#include "quicklook/archive_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "quicklook/figure_marks.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/shown_text.hpp"
#include "quicklook/value_ticks.hpp"

namespace sohc::quicklook {
namespace {

// Lengths in points.
constexpr double mean_line = 0.8;
constexpr double extremes_line = 0.4;
constexpr double directory_label_slot = 45;
constexpr double narrowest_failure_mark = 0.5;
constexpr double widest_failure_mark = 3;
constexpr double legend_swatch = 10;
constexpr double legend_gap = 3;
constexpr double widest_lone_value = 12;

constexpr int wanted_value_ticks = 5;
constexpr double largest_fixed_label = 1e6;
constexpr double smallest_fixed_step = 1e-4;
constexpr int most_label_digits = 17;
constexpr double span_margin = 0.04;  // of the span, above and below
// The span reaches no farther from 0 than this, so that its width, its
// ticks and the distance of any value from it stay finite; values beyond
// are drawn off the plot.
constexpr double farthest_value = std::numeric_limits<double>::max() / 8;
constexpr double narrowest_span = std::numeric_limits<double>::min() * wanted_value_ticks * 16;
constexpr rgb grid_colour{230, 230, 230};

// A plot of more directories than it has device units (pixels of a PNG,
// or a fine grid of a page, for readers who zoom) draws each group of
// neighbouring directories as one filled column from the group's lowest to
// its highest value: the pixels its lines would cover, without stroking
// thousands of segments that cross each other.
constexpr std::size_t finest_page_grid = 2048;

struct directory_range {
  std::size_t begin, end;
};

class grouping {
 public:
  grouping(std::size_t count, double plot_width, bool pixels)
      : count_(count),
        groups_(std::min(
            count, pixels ? static_cast<std::size_t>(std::ceil(plot_width)) : finest_page_grid)) {}
  std::size_t size() const { return groups_; }
  // One directory a group: lines and polygons through every value.
  bool one_each() const { return groups_ == count_; }
  directory_range operator[](std::size_t group) const {
    return {group * count_ / groups_, (group + 1) * count_ / groups_};
  }
  // The left edge of group `group`'s column, as a share of the width: on
  // whole pixels in a PNG, whose plot has a group a pixel.
  double edge(std::size_t group) const {
    return static_cast<double>(group) / static_cast<double>(groups_);
  }

 private:
  std::size_t count_;
  std::size_t groups_;
};

// A directory's value is drawn where its run succeeded and the value is finite.
bool drawn(const archive_series& series, const std::vector<double>& values, std::size_t i) {
  return series.failed[i] == 0 && std::isfinite(values[i]);
}

struct plot_frame {
  const box& plot;
  value_span span;
  std::size_t count;
  grouping groups;
  double lone_half_width;  // of the stroke of a value alone

  double x(std::size_t index) const { return directory_x(plot, index, count); }
  double y(double value) const { return value_y(plot, span, value); }
  double left_of_group(std::size_t group) const { return plot.x + groups.edge(group) * plot.width; }
};

// The lowest and highest of the values taken.
struct group_extent {
  bool any = false;
  double low = 0, high = 0;
  void take(double value) {
    low = any ? std::min(low, value) : value;
    high = any ? std::max(high, value) : value;
    any = true;
  }
};

// Calls `each(begin, end)` for every run [begin, end) of neighbouring
// directories of which `in_run` holds.
template <class Predicate, class Action>
void for_each_run(std::size_t count, Predicate in_run, Action each) {
  for (std::size_t begin = 0; begin < count;) {
    if (!in_run(begin)) {
      ++begin;
      continue;
    }
    std::size_t end = begin + 1;
    while (end < count && in_run(end)) ++end;
    each(begin, end);
    begin = end;
  }
}

// Lines between the drawn values, one a directory, broken at every value
// not drawn. A value alone between breaks is a short level stroke, so that
// a summary of one directory, or a month between two failed ones, shows.
void add_polyline(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
                  const std::vector<double>& values) {
  bool drawing = false;
  for (std::size_t i = 0; i < frame.count; ++i) {
    if (!drawn(series, values, i)) {
      drawing = false;
      continue;
    }
    const double x = frame.x(i);
    const double y = frame.y(values[i]);
    const bool alone = !drawing && (i + 1 == frame.count || !drawn(series, values, i + 1));
    if (alone) {
      cairo_move_to(cairo, x - frame.lone_half_width, y);
      cairo_line_to(cairo, x + frame.lone_half_width, y);
      continue;
    }
    if (!drawing) cairo_move_to(cairo, x, y);
    cairo_line_to(cairo, x, y);
    drawing = true;
  }
}

// Columns are filled a few hundred at a time: cairo's filling of one path
// of many boxes side by side grows with the square of their number.
constexpr std::size_t columns_a_fill = 256;

void fill_every(cairo_t* cairo, std::size_t group) {
  if ((group + 1) % columns_a_fill == 0) cairo_fill(cairo);
}

// Each group's column, reaching to the next group's first value so that
// neighbouring columns join as the line between them would.
void fill_columns(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
                  const std::vector<double>& values, double line_width) {
  for (std::size_t g = 0; g < frame.groups.size(); ++g) {
    fill_every(cairo, g);
    const directory_range range = frame.groups[g];
    group_extent extent;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      if (drawn(series, values, i)) extent.take(values[i]);
    }
    if (!extent.any) continue;
    if (range.end < frame.count && drawn(series, values, range.end)) {
      extent.take(values[range.end]);
    }
    const double top = frame.y(extent.high) - line_width / 2;
    const double left = frame.left_of_group(g);
    cairo_rectangle(cairo, left, top, frame.left_of_group(g + 1) - left,
                    frame.y(extent.low) + line_width / 2 - top);
  }
  cairo_fill(cairo);
}

void draw_series(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
                 const std::vector<double>& values, const rgb& colour, double width) {
  set_colour(cairo, colour);
  if (frame.groups.one_each()) {
    add_polyline(cairo, frame, series, values);
    cairo_set_line_width(cairo, width);
    cairo_stroke(cairo);
  } else {
    fill_columns(cairo, frame, series, values, width);
  }
}

// A directory's band reaches one standard deviation either side of its mean.
bool has_band(const archive_series& series, const field_series& field, std::size_t i) {
  return drawn(series, field.mean, i) && std::isfinite(field.std_dev[i]);
}

// The band, one directory a group: a polygon a run of directories with a
// band; a directory alone is as wide as its lines' stroke.
void add_band_polygons(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
                       const field_series& field) {
  const auto with_band = [&](std::size_t i) { return has_band(series, field, i); };
  for_each_run(frame.count, with_band, [&](std::size_t begin, std::size_t end) {
    cairo_new_sub_path(cairo);
    const double half = end - begin == 1 ? frame.lone_half_width : 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double y = frame.y(field.mean[i] + field.std_dev[i]);
      cairo_line_to(cairo, frame.x(i) - half, y);
      if (half > 0) cairo_line_to(cairo, frame.x(i) + half, y);
    }
    for (std::size_t i = end; i-- > begin;) {
      const double y = frame.y(field.mean[i] - field.std_dev[i]);
      if (half > 0) cairo_line_to(cairo, frame.x(i) + half, y);
      cairo_line_to(cairo, frame.x(i) - half, y);
    }
    cairo_close_path(cairo);
  });
}

// The band, many directories a group: a column a group, from its lowest
// lower to its highest upper edge.
void fill_band_columns(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
                       const field_series& field) {
  for (std::size_t g = 0; g < frame.groups.size(); ++g) {
    fill_every(cairo, g);
    const directory_range range = frame.groups[g];
    group_extent extent;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      if (!has_band(series, field, i)) continue;
      extent.take(field.mean[i] - field.std_dev[i]);
      extent.take(field.mean[i] + field.std_dev[i]);
    }
    if (!extent.any) continue;
    const double left = frame.left_of_group(g);
    const double top = frame.y(extent.high);
    cairo_rectangle(cairo, left, top, frame.left_of_group(g + 1) - left, frame.y(extent.low) - top);
  }
}

void fill_band(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
               const field_series& field) {
  set_colour(cairo, band_colour);
  if (frame.groups.one_each()) {
    add_band_polygons(cairo, frame, series, field);
  } else {
    fill_band_columns(cairo, frame, series, field);
  }
  cairo_fill(cairo);
}

// Every failed directory, as a mark on the plot's lower edge; neighbours
// that failed share one mark.
void mark_failures(cairo_t* cairo, const archive_layout& layout, const plot_frame& frame,
                   const archive_series& series) {
  const double u = layout.unit;
  const double width = std::clamp(frame.plot.width / static_cast<double>(frame.count),
                                  narrowest_failure_mark * u, widest_failure_mark * u);
  const double height = failure_mark_points * u;
  const double bottom = frame.plot.y + frame.plot.height;
  set_colour(cairo, failure_colour);
  const auto failed = [&](std::size_t i) { return series.failed[i] != 0; };
  for_each_run(frame.count, failed, [&](std::size_t begin, std::size_t end) {
    const double left = frame.x(begin) - width / 2;
    cairo_rectangle(cairo, left, bottom - height, frame.x(end - 1) + width / 2 - left, height);
  });
  cairo_fill(cairo);
}

void draw_value_axis(cairo_t* cairo, const archive_layout& layout, const plot_frame& frame) {
  const double u = layout.unit;
  const text_style text{layout.text_size(text_points)};
  const value_ticks axis = ticks_between(frame.span.low, frame.span.high, wanted_value_ticks);
  for (const value_tick& tick : axis.ticks) {
    const double y = frame.y(tick.value);
    set_colour(cairo, grid_colour);
    cairo_set_line_width(cairo, frame_line * u);
    cairo_move_to(cairo, frame.plot.x, y);
    cairo_line_to(cairo, frame.plot.x + frame.plot.width, y);
    cairo_stroke(cairo);
    stroke_line(cairo, frame.plot.x - tick_length * u, y, frame.plot.x, y, frame_line * u);
    draw_text(cairo, frame.plot.x - (tick_length + 1) * u, y + text.size / 3, tick.label, text,
              text_anchor::right);
  }
}

// Directory names under the plot, as many as fit: every step-th directory,
// the step 1, 2 or 5 times a power of ten.
void draw_directory_axis(cairo_t* cairo, const archive_layout& layout, const plot_frame& frame,
                         const archive_series& series, const box& axis) {
  const double u = layout.unit;
  const auto fitting = std::max(1.0, std::floor(frame.plot.width / (directory_label_slot * u)));
  const auto count = static_cast<double>(frame.count);
  const auto step = count <= fitting
                        ? std::size_t{1}
                        : static_cast<std::size_t>(nice_step(count, static_cast<int>(fitting)));
  const double room = 0.95 * static_cast<double>(step) * frame.plot.width / count;
  text_style text{layout.text_size(text_points)};
  text.kept = kept_end::end;
  for (std::size_t i = 0; i < frame.count; i += step) {
    const double x = frame.x(i);
    stroke_line(cairo, x, axis.y, x, axis.y + tick_length * u, frame_line * u);
    draw_text(cairo, x, axis.y + tick_length * u + text.size, shown(series.directories[i]), text,
              text_anchor::centre, room);
  }
}

void draw_panel(cairo_t* cairo, const archive_layout& layout, const archive_panel_layout& panel,
                const archive_series& series, std::size_t field, const std::string& title) {
  const double u = layout.unit;
  draw_text(cairo, panel.title.x, panel.title.y + panel.title.height * 0.75, title,
            text_style{layout.text_size(panel_title_points), font_weight::bold}, text_anchor::left,
            panel.title.width);
  const std::optional<value_span> span = span_of(series, field);
  const std::size_t count = series.directories.size();
  const double share = count > 0 ? panel.plot.width / static_cast<double>(count) : 0;
  const plot_frame frame{panel.plot, span.value_or(value_span{0, 1}), count,
                         grouping(count, panel.plot.width, layout.pixels),
                         std::min(0.4 * share, widest_lone_value * u / 2)};
  if (span) draw_value_axis(cairo, layout, frame);
  if (frame.count > 0) {
    cairo_save(cairo);
    cairo_rectangle(cairo, panel.plot.x, panel.plot.y, panel.plot.width, panel.plot.height);
    cairo_clip(cairo);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    const field_series& values = series.fields[field];
    if (span) {
      fill_band(cairo, frame, series, values);
      draw_series(cairo, frame, series, values.min, extremes_colour, extremes_line * u);
      draw_series(cairo, frame, series, values.max, extremes_colour, extremes_line * u);
      draw_series(cairo, frame, series, values.mean, mean_colour, mean_line * u);
    }
    mark_failures(cairo, layout, frame, series);
    cairo_restore(cairo);
    draw_directory_axis(cairo, layout, frame, series, panel.directory_axis);
  }
  if (!span) {
    draw_text(cairo, panel.plot.x + panel.plot.width / 2, panel.plot.y + panel.plot.height / 2,
              "no directory with statistics", text_style{layout.text_size(text_points)},
              text_anchor::centre);
  }
  cairo_set_source_rgb(cairo, 0, 0, 0);
  draw_frame_around(cairo, panel.plot, frame_line * u);
}

// One entry of the legend; returns where the next goes.
double legend_entry(cairo_t* cairo, const archive_layout& layout, double x, double baseline,
                    const rgb& colour, double thickness, const std::string& words) {
  const double u = layout.unit;
  const text_style text{layout.text_size(text_points)};
  const double middle = baseline - text.size / 3;
  set_colour(cairo, colour);
  cairo_rectangle(cairo, x, middle - thickness / 2, legend_swatch * u, thickness);
  cairo_fill(cairo);
  x += (legend_swatch + legend_gap / 2) * u;
  draw_text(cairo, x, baseline, words, text);
  cairo_text_extents_t extents{};
  cairo_text_extents(cairo, words.c_str(), &extents);
  return x + extents.x_advance + 3 * legend_gap * u;
}

void draw_legend(cairo_t* cairo, const archive_layout& layout) {
  const double u = layout.unit;
  const double baseline = layout.legend.y + layout.legend.height * 0.7;
  double x = layout.legend.x;
  x = legend_entry(cairo, layout, x, baseline, mean_colour, mean_line * u, "mean");
  x = legend_entry(cairo, layout, x, baseline, band_colour, text_points * 0.8 * u,
                   "mean \u00b1 1 standard deviation");
  x = legend_entry(cairo, layout, x, baseline, extremes_colour, extremes_line * u,
                   "minimum and maximum");
  legend_entry(cairo, layout, x, baseline, failure_colour, text_points * 0.8 * u,
               "failed directory (status not 0)");
}

}  // namespace

std::optional<value_span> span_of(const archive_series& series, std::size_t field) {
  const field_series& values = series.fields[field];
  group_extent extent;
  const auto take = [&](double value) {
    if (std::isfinite(value)) extent.take(std::clamp(value, -farthest_value, farthest_value));
  };
  for (std::size_t i = 0; i < series.directories.size(); ++i) {
    if (series.failed[i] != 0) continue;
    take(values.min[i]);
    take(values.max[i]);
    if (std::isfinite(values.mean[i]) && std::isfinite(values.std_dev[i])) {
      take(values.mean[i] - values.std_dev[i]);
      take(values.mean[i] + values.std_dev[i]);
    } else {
      take(values.mean[i]);
    }
  }
  if (!extent.any) return std::nullopt;
  const auto [any, low, high] = extent;
  // A span too narrow for a tick step that is a normal number is drawn as
  // one of equal values.
  const double room = high - low >= narrowest_span ? span_margin * (high - low)
                                                   : std::max(std::fabs(low) / 100, 1.0);
  return value_span{low - room, high + room};
}

void draw_archive(cairo_t* cairo, const archive_layout& layout, const archive_content& content) {
  // The background replaces whatever the surface held: a plain fill.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  draw_text(cairo, layout.title.x, layout.title.y + layout.title.height * 0.75, content.title,
            text_style{layout.text_size(figure_title_points), font_weight::bold}, text_anchor::left,
            layout.title.width);
  for (std::size_t k = 0; k < field_count; ++k) {
    draw_panel(cairo, layout, layout.panels[k], *content.series, k, content.panel_titles[k]);
  }
  draw_legend(cairo, layout);
}

}  // namespace sohc::quicklook
