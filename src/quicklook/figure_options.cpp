/*
 * Turns the texts of two figure options into values, and makes the choices that hold without
 * options. Both readers cut their text with one splitter, check each piece, and return at the
 * first fault with the line that describes it, so a caller gets a complete value or a message, not
 * a partial result.
 */
#include "quicklook/figure_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "fields/field_table.hpp"

namespace sohc::quicklook {
namespace {

struct series_name {
  std::string_view name;
  series_part part;
};
constexpr std::array<series_name, 3> series_names = {{
    {"mean", series_part::mean},
    {"band", series_part::band},
    {"range", series_part::range},
}};

// The parts are views into `text`, which must outlive them. Empty parts are kept: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<double> number_in(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "5x" stops before the end, and a number too large for a
  // double sets the error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

figure_options default_figure_options() {
  figure_options options;
  for (std::size_t k = 0; k < field_table.size(); ++k) options.fields.push_back(k);
  options.series.add(series_part::mean);
  return options;
}

option_reading<field_range> read_range(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return std::string("expected FIELD=MIN:MAX");
  const std::string_view name = std::string_view(text).substr(0, equals);
  const auto field = field_named(name);
  if (!field) return not_a_field(name);
  const auto bounds = split(std::string_view(text).substr(equals + 1), ':');
  // "1:2:3" splits into three parts and is refused here, as is "1" alone.
  if (bounds.size() != 2) return std::string("expected FIELD=MIN:MAX");
  const auto low = number_in(bounds[0]);
  const auto high = number_in(bounds[1]);
  // from_chars also reads "inf" and "nan", so those get this far.
  if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high)) {
    return std::string("MIN and MAX must be finite numbers");
  }
  if (!(*low < *high)) return std::string("MIN must be less than MAX");
  // Colours are placed along MAX - MIN: beyond the doubles every value
  // would take the lowest colour.
  if (!std::isfinite(*high - *low)) return std::string("MAX - MIN must be a finite number");
  return field_range{*field, {*low, *high}};
}

option_reading<series_parts> read_series(const std::string& text) {
  series_parts parts;
  for (const std::string_view name : split(text, ',')) {
    const auto known = std::find_if(series_names.begin(), series_names.end(),
                                    [&](const series_name& s) { return s.name == name; });
    // An empty text or a stray comma ends here, since an empty name matches no series; a
    // successful reading therefore holds at least one part.
    if (known == series_names.end()) {
      return '"' + std::string(name) + "\" is not a series (mean, band or range)";
    }
    if (parts.has(known->part)) return '"' + std::string(name) + "\" is named twice";
    parts.add(known->part);
  }
  return parts;
}

}  // namespace sohc::quicklook
