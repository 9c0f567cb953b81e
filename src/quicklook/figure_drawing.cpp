#include "quicklook/figure_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "quicklook/colour_bar_drawing.hpp"
#include "quicklook/field_colouring.hpp"
#include "quicklook/figure_marks.hpp"
#include "quicklook/figure_text.hpp"
#include "quicklook/shown_text.hpp"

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
  const double label_right = panel.map.x - (tick_length + 1) * u;
  for (const axis_tick& tick : left_ticks(axes)) {
    const double y = panel.map.y + tick.position * row_height;
    stroke_line(cairo, panel.map.x - tick_length * u, y, panel.map.x, y, frame_line * u);
    draw_text(cairo, label_right, tick_label_baseline(y, text), tick.label, text,
              text_anchor::right, label_right - panel.left_axis.x);
  }
  const double column_width = panel.map.width / nx;
  const double below = panel.map.y + panel.map.height;
  for (const axis_tick& tick : bottom_ticks(axes)) {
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
  return reason == map_axes::without_coordinates::none_found
             ? "axes: grid indices (no latitude and longitude)"
             : "axes: grid indices (latitude or longitude not usable)";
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
    draw_text(cairo, panel.legend.right(), baseline, grid_index_note(axes.reason),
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

void draw_panel(cairo_t* cairo, const figure_layout& layout, const panel_layout& panel, int scale,
                const panel_content& content) {
  const colour_table& table = colour_table_of(content.kind);
  const text_style title{layout.text_size(panel_title_points), font_weight::bold};
  // As low as it sits while its descenders clear a tick label at the
  // map's top edge, which rises above the map.
  const double baseline = baseline_over_tick_labels(cairo, panel.map.y, title,
                                                    text_style{layout.text_size(text_points)});
  draw_text(cairo, panel.title.x, baseline, content.title, title, text_anchor::left,
            panel.title.width);
  draw_map(cairo, panel.map, scale,
           map_pixels(*content.grid, content.range, table, content.axes.rows_flipped,
                      content.axes.columns_flipped));
  draw_axes(cairo, layout, panel, content.axes);
  draw_colour_bar(cairo, layout, panel, table, content.range, content.units);
  draw_statistics(cairo, layout, panel, content.stats);
  draw_legend(cairo, layout, panel, *content.grid, content.range.non_finite, content.axes);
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
  const number_format format = format_for(largest);
  return {"valid " + std::to_string(s.valid_count) + "   outliers " +
              std::to_string(s.outlier_count) + "   std dev " + number_text(s.std_dev, format),
          "mean " + number_text(s.mean, format) + "   min " +
              number_text(static_cast<double>(s.min_value), format) + "   max " +
              number_text(static_cast<double>(s.max_value), format)};
}

void draw_figure(cairo_t* cairo, const figure_layout& layout, int scale,
                 const figure_content& content) {
  // The background replaces whatever the surface held: a plain fill.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  const text_style title{layout.text_size(figure_title_points), font_weight::bold};
  draw_text(cairo, layout.title.x, layout.title.y + layout.title.height * 0.75, content.title,
            title, text_anchor::left, layout.title.width);
  for (std::size_t k = 0; k < content.panels.size(); ++k) {
    draw_panel(cairo, layout, layout.panels[k], scale, content.panels[k]);
  }
}

}  // namespace sohc::quicklook
