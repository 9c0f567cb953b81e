#include "quicklook/archive_plot_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quicklook/figure_marks.hpp"

namespace sohc::quicklook {
namespace {

// Lengths in points.
constexpr double mean_line = 0.8;
constexpr double extremes_line = 0.4;
constexpr double narrowest_failure_mark = 0.5;
constexpr double widest_failure_mark = 3;
constexpr double widest_lone_value = 12;

// A plot of more directories than it has device units (pixels of a PNG,
// or a fine grid of a page, for readers who zoom) draws the directories
// of each column as one filled column from their lowest to their highest
// value: the pixels their lines would cover, without stroking thousands
// of segments that cross each other.
constexpr std::size_t finest_page_grid = 2048;

// Columns are filled a few hundred at a time: cairo's filling of one path
// of many boxes side by side grows with the square of their number.
constexpr std::size_t columns_a_fill = 256;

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

// The run [begin, end) of places along the axis whose directories fall in
// one column of the plot.
struct column_run {
  std::size_t column, begin, end;
};

std::size_t column_of(const plot_frame& frame, std::size_t directory) {
  const double share = (frame.x(directory) - frame.plot.x) / frame.plot.width;
  const auto column = static_cast<double>(frame.columns) * std::clamp(share, 0.0, 1.0);
  return std::min(static_cast<std::size_t>(column), frame.columns - 1);
}

std::vector<column_run> column_runs(const plot_frame& frame) {
  const std::vector<std::size_t>& order = frame.axis->order;
  std::vector<column_run> runs;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t column = column_of(frame, order[k]);
    if (runs.empty() || runs.back().column != column) {
      runs.push_back({column, k, k + 1});
    } else {
      runs.back().end = k + 1;
    }
  }
  return runs;
}

double column_left(const plot_frame& frame, std::size_t column) {
  return frame.plot.x +
         static_cast<double>(column) * frame.plot.width / static_cast<double>(frame.columns);
}

// Whether the line from the directory at place k along the axis goes on
// to the next one: both drawn, no gap between.
bool joins_next(const plot_frame& frame, const std::vector<double>& values, std::size_t k) {
  const std::vector<std::size_t>& order = frame.axis->order;
  return k + 1 < order.size() && std::isfinite(values[order[k]]) &&
         std::isfinite(values[order[k + 1]]) && !frame.axis->gap_between(order[k], order[k + 1]);
}

// Lines between the drawn values, one a directory, broken at every value
// not drawn and every gap. A value alone is a short level stroke, so that
// a summary of one directory, or a month between two failed ones, shows.
void add_polyline(cairo_t* cairo, const plot_frame& frame, const std::vector<double>& values) {
  const std::vector<std::size_t>& order = frame.axis->order;
  bool drawing = false;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    if (!std::isfinite(values[i])) continue;
    const double x = frame.x(i);
    const double y = frame.y(values[i]);
    if (!drawing && !joins_next(frame, values, k)) {
      cairo_move_to(cairo, x - frame.lone_half_width, y);
      cairo_line_to(cairo, x + frame.lone_half_width, y);
      continue;
    }
    if (drawing) {
      cairo_line_to(cairo, x, y);
    } else {
      cairo_move_to(cairo, x, y);
    }
    drawing = joins_next(frame, values, k);
  }
}

// Each column from its directories' lowest to highest value, reaching to
// the next column's first value where the line would go on to it.
void fill_columns(cairo_t* cairo, const plot_frame& frame, const std::vector<double>& values,
                  double line_width) {
  const std::vector<std::size_t>& order = frame.axis->order;
  const std::vector<column_run> runs = column_runs(frame);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if ((r + 1) % columns_a_fill == 0) cairo_fill(cairo);
    const column_run& run = runs[r];
    group_extent extent;
    for (std::size_t k = run.begin; k < run.end; ++k) {
      if (std::isfinite(values[order[k]])) extent.take(values[order[k]]);
    }
    if (!extent.any) continue;
    const bool joined = joins_next(frame, values, run.end - 1);
    if (joined) extent.take(values[order[run.end]]);
    const double left = column_left(frame, run.column);
    const double right = joined && r + 1 < runs.size() ? column_left(frame, runs[r + 1].column)
                                                       : column_left(frame, run.column + 1);
    const double top = frame.y(extent.high) - line_width / 2;
    cairo_rectangle(cairo, left, top, right - left, frame.y(extent.low) + line_width / 2 - top);
  }
  cairo_fill(cairo);
}

void draw_series(cairo_t* cairo, const plot_frame& frame, const std::vector<double>& values,
                 const rgb& colour, double width) {
  set_colour(cairo, colour);
  if (frame.columns == 0) {
    add_polyline(cairo, frame, values);
    cairo_set_line_width(cairo, width);
    cairo_stroke(cairo);
  } else {
    fill_columns(cairo, frame, values, width);
  }
}

// A directory's band reaches one standard deviation either side of its mean.
std::vector<double> band_edge(const plotted_field& values, double side) {
  std::vector<double> edge(values.mean.size());
  for (std::size_t i = 0; i < edge.size(); ++i) {
    edge[i] = values.mean[i] + side * values.std_dev[i];
  }
  return edge;
}

// The band, one directory a column: a polygon a run of neighbours with a
// band; a directory alone is as wide as its lines' stroke.
void add_band_polygons(cairo_t* cairo, const plot_frame& frame, const std::vector<double>& lower,
                       const std::vector<double>& upper) {
  const std::vector<std::size_t>& order = frame.axis->order;
  for (std::size_t begin = 0; begin < order.size();) {
    if (!std::isfinite(upper[order[begin]]) || !std::isfinite(lower[order[begin]])) {
      ++begin;
      continue;
    }
    std::size_t end = begin + 1;
    while (joins_next(frame, upper, end - 1) && std::isfinite(lower[order[end]])) ++end;
    cairo_new_sub_path(cairo);
    const double half = end - begin == 1 ? frame.lone_half_width : 0;
    for (std::size_t k = begin; k < end; ++k) {
      const double y = frame.y(upper[order[k]]);
      cairo_line_to(cairo, frame.x(order[k]) - half, y);
      if (half > 0) cairo_line_to(cairo, frame.x(order[k]) + half, y);
    }
    for (std::size_t k = end; k-- > begin;) {
      const double y = frame.y(lower[order[k]]);
      if (half > 0) cairo_line_to(cairo, frame.x(order[k]) + half, y);
      cairo_line_to(cairo, frame.x(order[k]) - half, y);
    }
    cairo_close_path(cairo);
    begin = end;
  }
}

// The band, many directories a column: a column from its lowest lower to
// its highest upper edge.
void fill_band_columns(cairo_t* cairo, const plot_frame& frame, const std::vector<double>& lower,
                       const std::vector<double>& upper) {
  const std::vector<std::size_t>& order = frame.axis->order;
  const std::vector<column_run> runs = column_runs(frame);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if ((r + 1) % columns_a_fill == 0) cairo_fill(cairo);
    group_extent extent;
    for (std::size_t k = runs[r].begin; k < runs[r].end; ++k) {
      const std::size_t i = order[k];
      if (!std::isfinite(lower[i]) || !std::isfinite(upper[i])) continue;
      extent.take(lower[i]);
      extent.take(upper[i]);
    }
    if (!extent.any) continue;
    const double left = column_left(frame, runs[r].column);
    const double top = frame.y(extent.high);
    cairo_rectangle(cairo, left, top, column_left(frame, runs[r].column + 1) - left,
                    frame.y(extent.low) - top);
  }
}

void fill_band(cairo_t* cairo, const plot_frame& frame, const plotted_field& values) {
  const std::vector<double> lower = band_edge(values, -1);
  const std::vector<double> upper = band_edge(values, 1);
  set_colour(cairo, band_colour);
  if (frame.columns == 0) {
    add_band_polygons(cairo, frame, lower, upper);
  } else {
    fill_band_columns(cairo, frame, lower, upper);
  }
  cairo_fill(cairo);
}

// Every directory with `outcome`, as a mark on the plot's lower edge;
// neighbours along the axis share one mark.
void mark_outcome(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
                  run_outcome outcome, const rgb& colour) {
  const std::vector<std::size_t>& order = frame.axis->order;
  const double width =
      std::clamp(frame.plot.width / static_cast<double>(order.size()),
                 narrowest_failure_mark * frame.unit, widest_failure_mark * frame.unit);
  const double height = failure_mark_points * frame.unit;
  const double bottom = frame.plot.bottom();
  set_colour(cairo, colour);
  for (std::size_t begin = 0; begin < order.size();) {
    if (series.outcomes[order[begin]] != outcome) {
      ++begin;
      continue;
    }
    std::size_t end = begin + 1;
    while (end < order.size() && series.outcomes[order[end]] == outcome) ++end;
    const double left = frame.x(order[begin]) - width / 2;
    cairo_rectangle(cairo, left, bottom - height, frame.x(order[end - 1]) + width / 2 - left,
                    height);
    begin = end;
  }
  cairo_fill(cairo);
}

}  // namespace

plot_frame frame_of(const archive_layout& layout, const box& plot, const value_span& span,
                    const archive_axis& axis) {
  const std::size_t count = axis.order.size();
  const std::size_t columns =
      layout.pixels ? static_cast<std::size_t>(std::ceil(plot.width)) : finest_page_grid;
  const double share = count > 0 ? plot.width / static_cast<double>(count) : 0;
  return {.plot = plot,
          .span = span,
          .axis = &axis,
          .columns = count > columns ? columns : 0,
          .lone_half_width = std::min(0.4 * share, widest_lone_value * layout.unit / 2),
          .unit = layout.unit};
}

void draw_plot(cairo_t* cairo, const plot_frame& frame, const archive_series& series,
               const plotted_field& values, const series_parts& parts) {
  if (frame.axis->order.empty()) return;
  cairo_save(cairo);
  cairo_rectangle(cairo, frame.plot.x, frame.plot.y, frame.plot.width, frame.plot.height);
  cairo_clip(cairo);
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  if (parts.has(series_part::band)) fill_band(cairo, frame, values);
  if (parts.has(series_part::range)) {
    draw_series(cairo, frame, values.min, extremes_colour, extremes_line * frame.unit);
    draw_series(cairo, frame, values.max, extremes_colour, extremes_line * frame.unit);
  }
  if (parts.has(series_part::mean)) {
    draw_series(cairo, frame, values.mean, mean_colour, mean_line * frame.unit);
  }
  mark_outcome(cairo, frame, series, run_outcome::failed, failure_colour);
  mark_outcome(cairo, frame, series, run_outcome::not_run, not_run_colour);
  cairo_restore(cairo);
}

}  // namespace sohc::quicklook
