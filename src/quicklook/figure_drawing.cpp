#include "quicklook/figure_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_marks.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/shown_text.hpp"

namespace sohc::quicklook {
namespace {

// Lengths in points.
constexpr double legend_gap = 3;
constexpr int wanted_bar_ticks = 5;
constexpr int significant_digits = 5;
constexpr int most_decimals = 8;
constexpr std::size_t longest_title = 90;

// On an image surface the map is copied in directly, each value repeated
// scale times along both axes: the same pixels cairo's nearest-neighbour
// scaling gives, at a fraction of its cost. A context in an error state
// draws nothing (and its target may be a surface without pixels): then
// nothing is copied either, and the figure's writer reports the error.
bool copy_map_into_image(cairo_t* cairo, const box& where, int scale,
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
  const auto factor = static_cast<std::size_t>(scale);
  for (std::size_t row = 0; row < static_cast<std::size_t>(ny); ++row) {
    auto* first_line =
        reinterpret_cast<std::uint32_t*>(data + (top + row * factor) * stride) + left;
    for (std::size_t i = 0; i < static_cast<std::size_t>(nx); ++i) {
      std::fill_n(first_line + i * factor, factor, pixels[row * nx + i]);
    }
    for (std::size_t copy = 1; copy < factor; ++copy) {
      std::copy_n(
          first_line, nx * factor,
          reinterpret_cast<std::uint32_t*>(data + (top + row * factor + copy) * stride) + left);
    }
  }
  cairo_surface_mark_dirty(target);
  return true;
}

// Elsewhere (a PDF or SVG page) the map is an image of one pixel a grid
// point, stretched over its box without smoothing.
void draw_map(cairo_t* cairo, const box& where, int scale,
              const std::vector<std::uint32_t>& pixels) {
  if (copy_map_into_image(cairo, where, scale, pixels)) return;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, nx);
  std::vector<unsigned char> rows(static_cast<std::size_t>(stride) * ny);
  for (std::size_t row = 0; row < static_cast<std::size_t>(ny); ++row) {
    std::copy_n(
        pixels.begin() + static_cast<std::ptrdiff_t>(row * nx), nx,
        reinterpret_cast<std::uint32_t*>(rows.data() + row * static_cast<std::size_t>(stride)));
  }
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(rows.data(), CAIRO_FORMAT_RGB24, nx, ny, stride);
  cairo_save(cairo);
  cairo_translate(cairo, where.x, where.y);
  cairo_scale(cairo, where.width / nx, where.height / ny);
  cairo_set_source_surface(cairo, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cairo, 0, 0, nx, ny);
  cairo_fill(cairo);
  cairo_restore(cairo);
  cairo_surface_destroy(image);
}

// The map's frame, and its ticks and their labels on the left and lower edges.
void draw_axes(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
               const map_axes& axes) {
  const double u = layout.unit;
  const text_style text{layout.text_size(text_points)};
  cairo_set_source_rgb(cairo, 0, 0, 0);
  draw_frame_around(cairo, panel.map, frame_line * u);
  const double row_height = panel.map.height / ny;
  for (const axis_tick& tick : left_ticks(axes)) {
    const double y = panel.map.y + tick.position * row_height;
    stroke_line(cairo, panel.map.x - tick_length * u, y, panel.map.x, y, frame_line * u);
    draw_text(cairo, panel.map.x - (tick_length + 1) * u, y + text.size / 3, tick.label, text,
              text_anchor::right);
  }
  const double column_width = panel.map.width / nx;
  const double below = panel.map.y + panel.map.height;
  for (const axis_tick& tick : bottom_ticks(axes)) {
    const double x = panel.map.x + tick.position * column_width;
    stroke_line(cairo, x, below, x, below + tick_length * u, frame_line * u);
    draw_text(cairo, x, below + tick_length * u + text.size, tick.label, text, text_anchor::centre);
  }
}

void draw_colour_bar(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                     const colour_table& table, const colour_range& range,
                     const std::string& units) {
  const double u = layout.unit;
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
  draw_frame_around(cairo, bar, frame_line * u);

  const text_style text{layout.text_size(text_points)};
  const double label_x = bar.x + bar.width + (tick_length + 1) * u;
  const auto tick = [&](double fraction, const std::string& label) {
    const double y = bar.y + bar.height * (1.0 - fraction);
    stroke_line(cairo, bar.x + bar.width, y, bar.x + bar.width + tick_length * u, y,
                frame_line * u);
    draw_text(cairo, label_x, y + text.size / 3, label, text);
  };
  if (!units.empty()) {
    // Upright, reading upwards, in the middle of the bar's height.
    cairo_save(cairo);
    cairo_translate(cairo, panel.bar_label.x + panel.bar_label.width / 2 + text.size / 3,
                    bar.y + bar.height / 2);
    cairo_rotate(cairo, -M_PI / 2);
    draw_text(cairo, 0, 0, units, text, text_anchor::centre, panel.map.height);
    cairo_restore(cairo);
  }
  if (range.empty) {
    tick(0.5, "no value");
    return;
  }
  if (!(range.high > range.low)) {
    tick(0.5, tick_label(range.low, std::max(std::fabs(range.low), 1.0) / 1000));
    return;
  }
  const double step = nice_step(range.high - range.low, wanted_bar_ticks);
  const tick_run ticks = ticks_between(range.low, range.high, step);
  for (int k = 0; k < ticks.count; ++k) {
    const double value = (ticks.first + k) * step;
    tick((value - range.low) / (range.high - range.low), tick_label(value, step));
  }
}

std::string number_text(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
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
  draw_text(cairo, x + side + legend_gap * u / 2, baseline, words, text);
  cairo_text_extents_t extents{};
  cairo_text_extents(cairo, words.c_str(), &extents);
  return x + side + legend_gap * u / 2 + extents.x_advance + 3 * legend_gap * u;
}

void draw_legend(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel,
                 const field_grid& grid, bool non_finite, const map_axes& axes) {
  const double baseline = panel.legend.y + panel.legend.height * 0.8;
  double x = panel.legend.x;
  if (std::find(grid.begin(), grid.end(), missing_value) != grid.end()) {
    x = legend_entry(cairo, layout, x, baseline, missing_colour, "missing");
  }
  if (non_finite)
    x = legend_entry(cairo, layout, x, baseline, non_finite_colour, "NaN or infinite");
  if (!axes.geographic) {
    draw_text(cairo, panel.legend.x + panel.legend.width, baseline,
              "axes: grid indices (no latitude and longitude)",
              text_style{layout.text_size(text_points)}, text_anchor::right,
              panel.legend.x + panel.legend.width - x);
  }
}

void draw_panel(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel, int scale,
                const panel_content& content) {
  const colour_table& table = colour_table_of(content.kind);
  const colour_range range = range_of(*content.grid, content.kind);
  const text_style title{layout.text_size(panel_title_points), true};
  draw_text(cairo, panel.title.x, panel.title.y + panel.title.height * 0.75, content.title, title,
            text_anchor::left, panel.title.width);
  draw_map(cairo, panel.map, scale,
           map_pixels(*content.grid, range, table, content.axes.rows_flipped,
                      content.axes.columns_flipped));
  draw_axes(cairo, layout, panel, content.axes);
  draw_colour_bar(cairo, layout, panel, table, range, content.units);
  const text_style text{layout.text_size(text_points)};
  const auto lines = statistics_lines(content.stats);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    draw_text(cairo, panel.statistics.x,
              panel.statistics.y + panel.statistics.height * (0.4 + 0.5 * static_cast<double>(k)),
              lines[k], text, text_anchor::left, panel.statistics.width);
  }
  draw_legend(cairo, layout, panel, *content.grid, range.non_finite, content.axes);
}

}  // namespace

std::string title_of(const std::string& variable_name, const std::string& long_name,
                     const std::string& units) {
  // The variable's name always: four panels of one long name must still
  // say which field each is.
  std::string title = variable_name;
  if (!long_name.empty()) title += ": " + shown(long_name);
  if (!units.empty()) title += " [" + shown(units) + "]";
  return cut_to(title, longest_title);
}

std::array<std::string, 2> statistics_lines(const field_stats& s) {
  if (s.valid_count == 0) return {"no valid point", ""};
  double largest = 0;
  for (const double value :
       {s.std_dev, s.mean, static_cast<double>(s.min_value), static_cast<double>(s.max_value)}) {
    if (std::isfinite(value)) largest = std::max(largest, std::fabs(value));
  }
  const int digits_before =
      largest >= 1 ? static_cast<int>(std::floor(std::log10(largest))) + 1
                   : -static_cast<int>(std::floor(-std::log10(std::max(largest, 1e-300))));
  const int decimals =
      largest == 0 ? 2 : std::clamp(significant_digits - digits_before, 0, most_decimals);
  return {"valid " + std::to_string(s.valid_count) + "   outliers " +
              std::to_string(s.outlier_count) + "   std dev " + number_text(s.std_dev, decimals),
          "mean " + number_text(s.mean, decimals) + "   min " +
              number_text(static_cast<double>(s.min_value), decimals) + "   max " +
              number_text(static_cast<double>(s.max_value), decimals)};
}

void draw_figure(cairo_t* cairo, const figure_layout& layout, int scale,
                 const figure_content& content) {
  // The background replaces whatever the surface held: a plain fill.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  const text_style title{layout.text_size(figure_title_points), true};
  draw_text(cairo, layout.title.x, layout.title.y + layout.title.height * 0.75, content.title,
            title, text_anchor::left, layout.title.width);
  for (std::size_t k = 0; k < content.panels.size(); ++k) {
    draw_panel(cairo, layout, layout.panels[k], scale, content.panels[k]);
  }
}

}  // namespace sohc::quicklook
