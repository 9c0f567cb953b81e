#include "quicklook/figure_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "common/shown_text.hpp"
#include "quicklook/colour_bar_drawing.hpp"
#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_marks.hpp"
#include "quicklook/figure_text.hpp"

namespace sohc::quicklook {
namespace {

// Lengths in points.
constexpr double legend_gap = 3;
constexpr int significant_digits = 5;
constexpr int most_decimals = 8;
// Statistics between these magnitudes are written with decimals, beyond
// them with a power of ten: 0.00000090 would keep two digits of five.
constexpr double smallest_fixed_statistic = 1e-2;
constexpr double largest_fixed_statistic = 1e6;
constexpr std::size_t longest_title = 90;
// Between labels along the lower edge, in their size: a space.
constexpr double label_space = 0.5;

// The grid cell that pixel `k` of `count` along a side of `cells` cells
// shows: the one its centre falls in (with whole pixels a cell, each cell's
// own pixels).
std::size_t cell_under(std::size_t k, std::size_t count, std::size_t cells) {
  return (2 * k + 1) * cells / (2 * count);
}

// On an image surface the map is copied in directly, each pixel the colour
// of the cell under it: with whole pixels a grid point, the same pixels
// cairo's nearest-neighbour scaling gives, at a fraction of its cost. A
// context in an error state draws nothing (and its target may be a surface
// without pixels): then nothing is copied either, and the figure's writer
// reports the error.
bool copy_map_into_image(cairo_t* cairo, const box& where, grid_extent grid,
                         const std::vector<std::uint32_t>& pixels) {
  cairo_surface_t* target = cairo_get_target(cairo);
  if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(target) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) {
    return false;
  }
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  if (data == nullptr) return false;
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(target));
  const auto left = static_cast<std::size_t>(where.x);
  const auto top = static_cast<std::size_t>(where.y);
  const auto width = static_cast<std::size_t>(where.width);
  const auto height = static_cast<std::size_t>(where.height);
  std::vector<std::size_t> columns(width);
  for (std::size_t x = 0; x < width; ++x) columns[x] = cell_under(x, width, grid.columns);
  const std::uint32_t* previous_line = nullptr;
  std::size_t previous_row = 0;
  for (std::size_t y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(data + (top + y) * stride) + left;
    const std::size_t row = cell_under(y, height, grid.rows);
    if (previous_line != nullptr && row == previous_row) {
      std::copy_n(previous_line, width, line);
    } else {
      const std::uint32_t* cells = pixels.data() + row * grid.columns;
      for (std::size_t x = 0; x < width; ++x) line[x] = cells[columns[x]];
    }
    previous_line = line;
    previous_row = row;
  }
  cairo_surface_mark_dirty(target);
  return true;
}

// Elsewhere (a PDF or SVG page) the map is an image of one pixel a grid
// point (up to the bound on a map's pixels), stretched over its box
// without smoothing.
void draw_map(cairo_t* cairo, const box& where, grid_extent grid,
              const std::vector<std::uint32_t>& pixels) {
  if (copy_map_into_image(cairo, where, grid, pixels)) return;
  const std::size_t width = std::min(grid.columns, largest_map_pixels);
  const std::size_t height = std::min(grid.rows, largest_map_pixels);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, static_cast<int>(width));
  std::vector<unsigned char> rows(static_cast<std::size_t>(stride) * height);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint32_t* cells = pixels.data() + cell_under(y, height, grid.rows) * grid.columns;
    auto* line =
        reinterpret_cast<std::uint32_t*>(rows.data() + y * static_cast<std::size_t>(stride));
    for (std::size_t x = 0; x < width; ++x) line[x] = cells[cell_under(x, width, grid.columns)];
  }
  const auto image_width = static_cast<double>(width);
  const auto image_height = static_cast<double>(height);
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      rows.data(), CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height), stride);
  cairo_save(cairo);
  cairo_translate(cairo, where.x, where.y);
  cairo_scale(cairo, where.width / image_width, where.height / image_height);
  cairo_set_source_surface(cairo, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cairo, 0, 0, image_width, image_height);
  cairo_fill(cairo);
  cairo_restore(cairo);
  cairo_surface_destroy(image);
}

// Whether labels centred at these places along a horizontal edge keep a
// space between them.
bool labels_apart_along_an_edge(cairo_t* cairo, std::vector<std::pair<double, std::string>> placed,
                                const text_style& style) {
  std::sort(placed.begin(), placed.end());
  for (std::size_t k = 1; k < placed.size(); ++k) {
    const double reach = (text_width(cairo, placed[k - 1].second, style) +
                          text_width(cairo, placed[k].second, style)) /
                         2;
    if (placed[k].first - placed[k - 1].first < reach + label_space * style.size) return false;
  }
  return true;
}

// The map's frame, and its ticks and their labels on the left and lower
// edges: as many as fit, each in its room.
void draw_axes(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
               const map_axes& axes) {
  const double u = layout.unit;
  const text_style text{layout.text_size(text_points)};
  cairo_set_source_rgb(cairo, 0, 0, 0);
  draw_frame_around(cairo, panel.map, frame_line * u);
  const double row_height = panel.map.height / panel.grid.rows;
  const double label_right = panel.map.x - (tick_length + 1) * u;
  const double label_room = label_right - panel.left_axis.x;
  const auto left_fits = [&](const std::vector<axis_tick>& ticks) {
    std::vector<double> heights;
    std::vector<std::string> labels;
    for (const axis_tick& tick : ticks) {
      if (text_width(cairo, tick.label, text) > label_room) return false;
      heights.push_back(panel.map.y + tick.position * row_height);
      labels.push_back(tick.label);
    }
    return labels_apart_down_an_edge(cairo, heights, labels, text);
  };
  for (const axis_tick& tick : left_ticks(axes, left_fits)) {
    const double y = panel.map.y + tick.position * row_height;
    stroke_line(cairo, panel.map.x - tick_length * u, y, panel.map.x, y, frame_line * u);
    draw_text(cairo, label_right, tick_label_baseline(y, text), tick.label, text,
              text_anchor::right, label_room);
  }
  const double column_width = panel.map.width / panel.grid.columns;
  const double below = panel.map.y + panel.map.height;
  const auto bottom_fits = [&](const std::vector<axis_tick>& ticks) {
    std::vector<std::pair<double, std::string>> placed;
    placed.reserve(ticks.size());
    for (const axis_tick& tick : ticks)
      placed.emplace_back(tick.position * column_width, tick.label);
    return labels_apart_along_an_edge(cairo, placed, text);
  };
  for (const axis_tick& tick : bottom_ticks(axes, bottom_fits)) {
    const double x = panel.map.x + tick.position * column_width;
    stroke_line(cairo, x, below, x, below + tick_length * u, frame_line * u);
    draw_text(cairo, x, below + tick_length * u + text.size, tick.label, text, text_anchor::centre);
  }
}

// How the numbers of one panel's statistics are written: with `decimals`
// decimals, or with a power of ten each and `decimals` decimals before it.
enum class number_form { fixed, exponent };
struct number_format {
  number_form form;
  int decimals;
};

std::string number_text(double value, const number_format& format) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, format.form == number_form::fixed ? "%.*f" : "%.*e",
                format.decimals, value);
  return text;
}

number_format format_for(double largest) {
  if (largest != 0 && (largest < smallest_fixed_statistic || largest >= largest_fixed_statistic)) {
    return {number_form::exponent, significant_digits - 1};
  }
  const int digits_before =
      largest >= 1 ? static_cast<int>(std::floor(std::log10(largest))) + 1
                   : -static_cast<int>(std::floor(-std::log10(std::max(largest, 1e-300))));
  const int decimals =
      largest == 0 ? 2 : std::clamp(significant_digits - digits_before, 0, most_decimals);
  return {number_form::fixed, decimals};
}

// One swatch and its words in the legend line; returns where the next goes.
double legend_entry(cairo_t* cairo, const figure_layout& layout, double x, double baseline,
                    const rgb& colour, const std::string& words) {
  const double u = layout.unit;
  const double side = layout.text_size(text_points) * 0.8;
  set_colour(cairo, colour);
  cairo_rectangle(cairo, x, baseline - side, side, side);
  cairo_fill(cairo);
  const text_style text{layout.text_size(text_points)};
  const double width = draw_text(cairo, x + side + legend_gap * u / 2, baseline, words, text);
  return x + side + legend_gap * u / 2 + width + 3 * legend_gap * u;
}

std::string grid_index_note(map_axes::without_coordinates reason) {
  switch (reason) {
    case map_axes::without_coordinates::none_found:
      return "axes: grid indices (no latitude and longitude)";
    case map_axes::without_coordinates::not_usable:
      return "axes: grid indices (latitude or longitude not usable)";
    case map_axes::without_coordinates::curvilinear:
      break;
  }
  return "axes: grid indices (curvilinear grid)";
}

// The mark of a field that holds what sohc_stats does not expect, and its
// words, cut to the legend's end; returns where the next entry goes.
double notes_entry(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel, double x,
                   double baseline, const std::string& words) {
  const double u = layout.unit;
  const double side = layout.text_size(text_points) * 0.8;
  set_colour(cairo, notes_colour);
  cairo_move_to(cairo, x, baseline);
  cairo_line_to(cairo, x + side, baseline);
  cairo_line_to(cairo, x + side / 2, baseline - side);
  cairo_close_path(cairo);
  cairo_fill(cairo);
  const double words_x = x + side + legend_gap * u / 2;
  const double width =
      draw_text(cairo, words_x, baseline, words, text_style{layout.text_size(text_points)},
                text_anchor::left, panel.legend.right() - words_x);
  return words_x + width + 3 * legend_gap * u;
}

void draw_legend(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                 const panel_content& content) {
  const double baseline = panel.legend.y + panel.legend.height * 0.8;
  const std::span<const float> values = content.field.values;
  double x = panel.legend.x;
  if (std::find(values.begin(), values.end(), missing_value) != values.end()) {
    x = legend_entry(cairo, layout, x, baseline, missing_colour, "missing");
  }
  if (content.range.non_finite) {
    x = legend_entry(cairo, layout, x, baseline, non_finite_colour, "NaN or infinite");
  }
  if (!content.notes.empty()) x = notes_entry(cairo, layout, panel, x, baseline, content.notes);
  if (content.axes.frame == map_frame::grid_indices) {
    draw_text(cairo, panel.legend.right(), baseline, grid_index_note(content.axes.reason),
              text_style{layout.text_size(text_points)}, text_anchor::right,
              panel.legend.right() - x);
  }
}

void draw_statistics(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                     const field_stats& stats) {
  if (panel.statistics.height <= 0) return;
  const text_style text{layout.text_size(text_points)};
  const auto lines = statistics_lines(stats);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    draw_text(cairo, panel.statistics.x,
              panel.statistics.y + panel.statistics.height * (0.4 + 0.5 * static_cast<double>(k)),
              lines[k], text, text_anchor::left, panel.statistics.width);
  }
}

void draw_panel(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                const panel_content& content) {
  const colour_table& table = colour_table_of(content.kind);
  const text_style title{layout.text_size(panel_title_points), font_weight::bold};
  // As low as it sits while its descenders clear a tick label at the
  // map's top edge, which rises above the map.
  const double baseline = baseline_over_tick_labels(cairo, panel.map.y, title,
                                                    text_style{layout.text_size(text_points)});
  draw_text(cairo, panel.title.x, baseline, content.title, title, text_anchor::left,
            panel.title.width);
  draw_map(
      cairo, panel.map, content.field.extent,
      map_pixels(content.field, content.range, table, content.axes.rows, content.axes.columns));
  draw_axes(cairo, layout, panel, content.axes);
  draw_colour_bar(cairo, layout, panel, table, content.range, content.units);
  draw_statistics(cairo, layout, panel, content.stats);
  draw_legend(cairo, layout, panel, content);
}

}  // namespace

std::string title_of(const field_naming& naming) {
  // The variable's name always: four panels of one long name must still
  // say which field each is.
  std::string title = naming.variable;
  if (!naming.long_name.empty()) title += ": " + shown_in_figure(naming.long_name);
  if (!naming.units.empty()) title += " [" + shown_in_figure(naming.units) + "]";
  return cut_to(title, longest_title);
}

std::array<std::string, 2> statistics_lines(const field_stats& s) {
  if (s.valid_count == 0) return {"no valid point", ""};
  double largest = 0;
  for (const double value :
       {s.std_dev, s.mean, static_cast<double>(s.min_value), static_cast<double>(s.max_value)}) {
    if (std::isfinite(value)) largest = std::max(largest, std::fabs(value));
  }
  const number_format format = format_for(largest);
  return {"valid " + std::to_string(s.valid_count) + "   outliers " +
              std::to_string(s.outlier_count) + "   std dev " + number_text(s.std_dev, format),
          "mean " + number_text(s.mean, format) + "   min " +
              number_text(static_cast<double>(s.min_value), format) + "   max " +
              number_text(static_cast<double>(s.max_value), format)};
}

void draw_figure(cairo_t* cairo, const figure_layout& layout, const figure_content& content) {
  // The background replaces whatever the surface held: a plain fill.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  const text_style title{.size = layout.text_size(figure_title_points),
                         .weight = font_weight::bold,
                         .kept = content.title_kept};
  draw_text(cairo, layout.title.x, layout.title.y + layout.title.height * 0.75, content.title,
            title, text_anchor::left, layout.title.width);
  for (std::size_t k = 0; k < content.panels.size(); ++k) {
    draw_panel(cairo, layout, layout.panels[k], content.panels[k]);
  }
}

}  // namespace sohc::quicklook
