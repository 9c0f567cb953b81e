#include "quicklook/figure_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "quicklook/field_colouring.hpp"

namespace sohc::quicklook {
namespace {

constexpr const char* font_family = "DejaVu Sans";
constexpr double title_size = 15;
constexpr double text_size = 12;
constexpr double tick_length = 4;
constexpr int wanted_ticks = 6;
constexpr std::size_t longest_title = 90;

void set_colour(cairo_t* cairo, const rgb& c) {
  cairo_set_source_rgb(cairo, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void text_at(cairo_t* cairo, double x, double baseline, const std::string& text, double size,
             cairo_font_weight_t weight = CAIRO_FONT_WEIGHT_NORMAL) {
  cairo_select_font_face(cairo, font_family, CAIRO_FONT_SLANT_NORMAL, weight);
  cairo_set_font_size(cairo, size);
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_move_to(cairo, x, baseline);
  cairo_show_text(cairo, text.c_str());
}

// On an image surface the map is copied in directly, each value repeated
// scale times along both axes: the same pixels cairo's nearest-neighbour
// scaling gives, at a fraction of its cost.
// A context in an error state draws nothing (and its target may be a
// surface without pixels): then nothing is copied either, and the figure's
// writer reports the error.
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
  cairo_scale(cairo, scale, scale);
  cairo_set_source_surface(cairo, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cairo, 0, 0, nx, ny);
  cairo_fill(cairo);
  cairo_restore(cairo);
  cairo_surface_destroy(image);
}

// A step of 1, 2 or 5 times a power of ten that cuts the span into about
// `wanted_ticks` parts.
double nice_step(double span) {
  const double rough = span / wanted_ticks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10.0 * power;
}

std::string tick_label(double value, double step) {
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value == 0.0 ? 0.0 : value);
  return text;
}

void draw_colour_bar(cairo_t* cairo, const panel_layout& panel, const colour_table& table,
                     const colour_range& range) {
  const box& bar = panel.colour_bar;
  const double slice = bar.height / static_cast<double>(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    set_colour(cairo, table[k]);
    // A hair of overlap, so no seam shows between slices.
    cairo_rectangle(cairo, bar.x, bar.y + bar.height - (static_cast<double>(k) + 1) * slice,
                    bar.width, slice + 0.5);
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
  cairo_set_line_width(cairo, 1);
  cairo_rectangle(cairo, bar.x, bar.y, bar.width, bar.height);
  cairo_stroke(cairo);

  const double label_x = panel.ticks.x + tick_length + 2;
  const auto tick = [&](double fraction, const std::string& label) {
    const double y = bar.y + bar.height * (1.0 - fraction);
    cairo_move_to(cairo, bar.x + bar.width, y);
    cairo_line_to(cairo, bar.x + bar.width + tick_length, y);
    cairo_stroke(cairo);
    text_at(cairo, label_x, y + text_size / 3, label, text_size);
    cairo_set_source_rgb(cairo, 0, 0, 0);
  };
  if (range.empty) {
    tick(0.5, "no value");
    return;
  }
  if (!(range.high > range.low)) {
    tick(0.5, tick_label(range.low, std::max(std::fabs(range.low), 1.0) / 1000));
    return;
  }
  const double step = nice_step(range.high - range.low);
  // Ticks counted in whole steps, so no rounding error adds up.
  const double first = std::ceil(range.low / step);
  const auto count = static_cast<int>(std::floor(range.high / step - first + 1e-9)) + 1;
  for (int k = 0; k < count; ++k) {
    const double value = (first + k) * step;
    tick((value - range.low) / (range.high - range.low), tick_label(value, step));
  }
}

std::string statistics_line(const field_stats& s) {
  char text[256];
  std::snprintf(text, sizeof text,
                "valid %d   outliers %d   std dev %.6g   mean %.6g   min %.6g   max %.6g",
                s.valid_count, s.outlier_count, s.std_dev, s.mean, static_cast<double>(s.min_value),
                static_cast<double>(s.max_value));
  return text;
}

void draw_panel(cairo_t* cairo, const panel_layout& panel, int scale,
                const panel_content& content) {
  const colour_table& table = colour_table_of(content.kind);
  const colour_range range = range_of(*content.grid, content.kind);
  text_at(cairo, panel.title.x, panel.title.y + panel.title.height - 8, content.title, title_size,
          CAIRO_FONT_WEIGHT_BOLD);
  draw_map(cairo, panel.map, scale, map_pixels(*content.grid, range, table));
  draw_colour_bar(cairo, panel, table, range);
  text_at(cairo, panel.statistics.x, panel.statistics.y + panel.statistics.height - 5,
          statistics_line(content.stats), text_size);
  if (range.non_finite) {
    const double side = panel.legend.height - 8;
    set_colour(cairo, non_finite_colour);
    cairo_rectangle(cairo, panel.legend.x, panel.legend.y + 4, side, side);
    cairo_fill(cairo);
    text_at(cairo, panel.legend.x + side + 6, panel.legend.y + panel.legend.height - 5,
            "NaN or infinite", text_size);
  }
}

// The bytes that may follow a lead byte as its second byte: every
// continuation byte (80..BF), except where the sequence would be an
// overlong form (after E0 and F0), a surrogate (after ED) or a code point
// above U+10FFFF (after F4), as UTF-8 is defined.
struct second_byte_range {
  unsigned char low;
  unsigned char high;
};
second_byte_range second_byte_after(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {0x80, 0xBF};
  }
}

// Whether `text` is valid UTF-8, strictly, without control characters.
bool is_clean_utf8(const std::string& text) {
  std::size_t k = 0;
  while (k < text.size()) {
    const auto lead = static_cast<unsigned char>(text[k]);
    std::size_t length = 1;
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead >= 0x80) {
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
      } else {
        return false;
      }
      if (k + length > text.size()) return false;
      const auto second = static_cast<unsigned char>(text[k + 1]);
      const second_byte_range allowed = second_byte_after(lead);
      if (second < allowed.low || second > allowed.high) return false;
      for (std::size_t c = 2; c < length; ++c) {
        if ((static_cast<unsigned char>(text[k + c]) & 0xC0) != 0x80) return false;
      }
    }
    k += length;
  }
  return true;
}

std::string shown(const std::string& text) {
  if (is_clean_utf8(text)) return text;
  std::string ascii = text;
  for (char& c : ascii) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return ascii;
}

}  // namespace

std::string title_of(const std::string& variable_name, const std::string& long_name,
                     const std::string& units) {
  std::string title = long_name.empty() ? variable_name : shown(long_name);
  if (!units.empty()) title += " [" + shown(units) + "]";
  if (title.size() > longest_title) {
    // Cut at a character boundary.
    std::size_t cut = longest_title;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    title.replace(cut, std::string::npos, "...");
  }
  return title;
}

void draw_figure(cairo_t* cairo, const figure_layout& layout, int scale,
                 const std::array<panel_content, 4>& panels) {
  // The background replaces whatever the surface held: a plain fill.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  for (std::size_t k = 0; k < panels.size(); ++k) {
    draw_panel(cairo, layout.panels[k], scale, panels[k]);
  }
}

}  // namespace sohc::quicklook
