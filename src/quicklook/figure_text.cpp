#include "quicklook/figure_text.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace sohc::quicklook {
namespace {

constexpr const char* font_family = "DejaVu Sans";
constexpr std::string_view ellipsis = "...";
// Tick labels are written in these: as tall as any of them.
constexpr const char* tick_label_characters = "0123456789\u00b0NSEW.-\u00d7";
// Between a line's descenders and the tick labels under it, in points at
// the size of the labels' text: a hair, as between lines of text.
constexpr double clearance_of_size = 0.07;

// The key under which a context keeps the list of boxes its texts are
// recorded in: cairo identifies user data by the key's address alone.
constexpr cairo_user_data_key_t text_boxes_key{};

void select_font(cairo_t* cairo, const text_style& style) {
  cairo_select_font_face(
      cairo, font_family, CAIRO_FONT_SLANT_NORMAL,
      style.weight == font_weight::bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo, style.size);
}

double advance_of(cairo_t* cairo, const std::string& text) {
  cairo_text_extents_t extents{};
  cairo_text_extents(cairo, text.c_str(), &extents);
  return extents.x_advance;
}

bool continues_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The longest start (or end) of `text` that, with "..." after (or before)
// it, fits `room`; empty when not even "..." does.
std::string fitted(cairo_t* cairo, const std::string& text, double room, kept_end kept) {
  if (advance_of(cairo, text) <= room) return text;
  const auto part = [&](std::size_t length) {
    if (kept == kept_end::end) {
      std::size_t begin = text.size() - length;
      while (begin < text.size() && continues_character(text[begin])) ++begin;
      return std::string(ellipsis).append(text, begin);
    }
    while (length > 0 && continues_character(text[length])) --length;
    return text.substr(0, length).append(ellipsis);
  };
  if (advance_of(cairo, part(0)) > room) return {};
  std::size_t low = 0;
  std::size_t high = text.size();
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (advance_of(cairo, part(middle)) <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return part(low);
}

// The device box of the ink of `text` drawn from `left` on `baseline`.
box ink_box(cairo_t* cairo, double left, double baseline, const std::string& text) {
  cairo_text_extents_t ink{};
  cairo_text_extents(cairo, text.c_str(), &ink);
  std::array<point, 4> corners = {
      {{left + ink.x_bearing, baseline + ink.y_bearing},
       {left + ink.x_bearing + ink.width, baseline + ink.y_bearing},
       {left + ink.x_bearing, baseline + ink.y_bearing + ink.height},
       {left + ink.x_bearing + ink.width, baseline + ink.y_bearing + ink.height}}};
  for (point& corner : corners) cairo_user_to_device(cairo, &corner.x, &corner.y);
  const auto [low_x, high_x] =
      std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
  const auto [low_y, high_y] =
      std::minmax({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
  return {low_x, low_y, high_x - low_x, high_y - low_y};
}

void record(cairo_t* cairo, double left, double baseline, const std::string& text) {
  auto* boxes = static_cast<std::vector<text_box>*>(cairo_get_user_data(cairo, &text_boxes_key));
  if (boxes == nullptr || text.empty()) return;
  boxes->push_back({ink_box(cairo, left, baseline, text), text});
}

// Between the ink of labels down an edge, in their size: a hair, that
// they read as lines of their own.
constexpr double labels_clearance_of_size = 0.25;

// How far the ink of `text` in `style` rises above its baseline.
double ink_above(cairo_t* cairo, const std::string& text, const text_style& style) {
  return ink_reach_of(cairo, text, style).above;
}

}  // namespace

// Swappable by type, not by meaning: x then y, as cairo has them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
double draw_text(cairo_t* cairo, double x, double baseline, const std::string& text,
                 const text_style& style, text_anchor anchor, double room) {
  select_font(cairo, style);
  const std::string drawn = fitted(cairo, text, room, style.kept);
  if (drawn.empty()) return 0;
  const double width = advance_of(cairo, drawn);
  const double left = anchor == text_anchor::left     ? x
                      : anchor == text_anchor::centre ? x - width / 2
                                                      : x - width;
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_move_to(cairo, left, baseline);
  cairo_show_text(cairo, drawn.c_str());
  record(cairo, left, baseline, drawn);
  return width;
}

fonts_ready::fonts_ready() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cairo = cairo_create(surface);
  for (const font_weight weight : {font_weight::normal, font_weight::bold}) {
    const text_style style{.size = 10, .weight = weight};
    // Measuring a text makes cairo load the face and its glyphs.
    text_width(cairo, tick_label_characters, style);
    // A scaled font holds its face, and the face its file.
    fonts_.push_back(cairo_scaled_font_reference(cairo_get_scaled_font(cairo)));
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
}

fonts_ready::~fonts_ready() {
  for (cairo_scaled_font_t* font : fonts_) cairo_scaled_font_destroy(font);
}

double text_width(cairo_t* cairo, const std::string& text, const text_style& style) {
  select_font(cairo, style);
  return advance_of(cairo, text);
}

text_reach reach_of(cairo_t* cairo, const text_style& style) {
  select_font(cairo, style);
  cairo_font_extents_t font{};
  cairo_font_extents(cairo, &font);
  return {font.ascent, font.descent};
}

text_reach ink_reach_of(cairo_t* cairo, const std::string& text, const text_style& style) {
  select_font(cairo, style);
  cairo_text_extents_t ink{};
  cairo_text_extents(cairo, text.c_str(), &ink);
  return {-ink.y_bearing, ink.y_bearing + ink.height};
}

bool labels_apart_down_an_edge(cairo_t* cairo, const std::vector<double>& heights,
                               const std::vector<std::string>& labels, const text_style& style) {
  for (std::size_t k = 1; k < heights.size(); ++k) {
    const bool down = heights[k] > heights[k - 1];
    const std::size_t upper = down ? k - 1 : k;
    const std::size_t lower = down ? k : k - 1;
    const double upper_ink_bottom = tick_label_baseline(heights[upper], style) +
                                    ink_reach_of(cairo, labels[upper], style).below;
    const double lower_ink_top = tick_label_baseline(heights[lower], style) -
                                 ink_reach_of(cairo, labels[lower], style).above;
    if (lower_ink_top - upper_ink_bottom < labels_clearance_of_size * style.size) return false;
  }
  return true;
}

double baseline_over_tick_labels(cairo_t* cairo, double edge, const text_style& style,
                                 const text_style& labels) {
  const double label_top =
      tick_label_baseline(edge, labels) - ink_above(cairo, tick_label_characters, labels);
  return label_top - reach_of(cairo, style).below - clearance_of_size * labels.size;
}

void record_text_boxes(cairo_t* cairo, std::vector<text_box>& boxes) {
  cairo_set_user_data(cairo, &text_boxes_key, &boxes, nullptr);
}

}  // namespace sohc::quicklook
