#include "quicklook/figure_text.hpp"

#include <string_view>

namespace sohc::quicklook {
namespace {

constexpr const char* font_family = "DejaVu Sans";
constexpr std::string_view ellipsis = "...";

void select_font(cairo_t* cairo, const text_style& style) {
  cairo_select_font_face(cairo, font_family, CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo, style.size);
}

double width_of(cairo_t* cairo, const std::string& text) {
  cairo_text_extents_t extents{};
  cairo_text_extents(cairo, text.c_str(), &extents);
  return extents.x_advance;
}

bool continues_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The longest start (or end) of `text` that, with "..." after (or before)
// it, fits `room`.
std::string fitted(cairo_t* cairo, const std::string& text, double room, bool keep_end) {
  if (width_of(cairo, text) <= room) return text;
  std::size_t low = 0;
  std::size_t high = text.size();
  const auto part = [&](std::size_t length) {
    if (keep_end) {
      std::size_t begin = text.size() - length;
      while (begin < text.size() && continues_character(text[begin])) ++begin;
      return std::string(ellipsis).append(text, begin);
    }
    while (length > 0 && continues_character(text[length])) --length;
    return text.substr(0, length).append(ellipsis);
  };
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (width_of(cairo, part(middle)) <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return part(low);
}

}  // namespace

void draw_text(cairo_t* cairo, double x, double baseline, const std::string& text,
               const text_style& style, text_anchor anchor, double room) {
  select_font(cairo, style);
  const std::string drawn = room > 0 ? fitted(cairo, text, room, style.keep_end) : text;
  const double width = width_of(cairo, drawn);
  const double left = anchor == text_anchor::left     ? x
                      : anchor == text_anchor::centre ? x - width / 2
                                                      : x - width;
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_move_to(cairo, left, baseline);
  cairo_show_text(cairo, drawn.c_str());
}

}  // namespace sohc::quicklook
