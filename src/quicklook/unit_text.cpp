// A units string is read as UDUNITS writes products and powers: terms
// separated by spaces, '.' or '*' (a product) or '/' (a quotient), each a
// symbol or a number with an optional integer power ("m2", "m-2", "m^2",
// "m**2"; a number takes a power only after '^' or "**": "10^9"). Symbols
// keep their spelling except the names of degrees, which become their
// signs. What does not read so is left alone: it is not ours to correct.
#include "quicklook/unit_text.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace sohc::quicklook {
namespace {

// The names UDUNITS and the CF conventions give degrees, and their signs.
struct degree_name {
  std::string_view name;
  std::string_view sign;
};
constexpr std::array<degree_name, 29> degree_names = {{
    {"degC", "\u00b0C"},
    {"deg_C", "\u00b0C"},
    {"degreeC", "\u00b0C"},
    {"degree_C", "\u00b0C"},
    {"degrees_C", "\u00b0C"},
    {"degree_Celsius", "\u00b0C"},
    {"degrees_Celsius", "\u00b0C"},
    {"celsius", "\u00b0C"},
    {"Celsius", "\u00b0C"},
    {"degF", "\u00b0F"},
    {"deg_F", "\u00b0F"},
    {"degree_F", "\u00b0F"},
    {"degrees_F", "\u00b0F"},
    {"degree_Fahrenheit", "\u00b0F"},
    {"degrees_Fahrenheit", "\u00b0F"},
    {"degrees_north", "\u00b0N"},
    {"degree_north", "\u00b0N"},
    {"degrees_N", "\u00b0N"},
    {"degree_N", "\u00b0N"},
    {"degreesN", "\u00b0N"},
    {"degreeN", "\u00b0N"},
    {"degrees_east", "\u00b0E"},
    {"degree_east", "\u00b0E"},
    {"degrees_E", "\u00b0E"},
    {"degree_E", "\u00b0E"},
    {"degreesE", "\u00b0E"},
    {"degreeE", "\u00b0E"},
    {"degree", "\u00b0"},
    {"degrees", "\u00b0"},
}};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Letters of a unit symbol: ASCII letters, '_', '%', and any byte of a
// character beyond ASCII ("µm", "°C" written as such).
bool is_symbol_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '%' || byte >= 0x80;
}

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A power: an optional sign and digits.
std::optional<std::string> take_power(std::string_view& text) {
  std::size_t length = 0;
  if (length < text.size() && (text[length] == '-' || text[length] == '+')) ++length;
  const std::size_t digits_start = length;
  while (length < text.size() && is_digit(text[length])) ++length;
  if (length == digits_start) return std::nullopt;
  std::string power(text.substr(0, length));
  text.remove_prefix(length);
  if (power.front() == '+') power.erase(0, 1);
  return power;
}

// "^" or "**" and a power into `power`, where the text has them; false
// where a mark has no power after it.
bool take_marked_power(std::string_view& text, std::optional<std::string>& power) {
  std::string_view rest = text;
  if (!take(rest, "^") && !take(rest, "**")) return true;
  power = take_power(rest);
  text = rest;
  return power.has_value();
}

std::string symbol_text(std::string_view symbol) {
  for (const degree_name& degree : degree_names) {
    if (degree.name == symbol) return std::string(degree.sign);
  }
  return std::string(symbol);
}

// One term, typeset, taken off the front of `text`; nothing when the text
// does not begin with one.
std::optional<std::string> take_term(std::string_view& text) {
  std::string_view rest = text;
  std::string term;
  std::optional<std::string> power;
  if (!rest.empty() && is_symbol_byte(rest.front())) {
    std::size_t length = 0;
    while (length < rest.size() && is_symbol_byte(rest[length])) ++length;
    const std::string_view symbol = rest.substr(0, length);
    term = symbol_text(symbol);
    // Words joined by '_' are a name, not a unit, unless they name degrees.
    if (symbol.find('_') != std::string_view::npos && term == symbol) return std::nullopt;
    rest.remove_prefix(length);
    if (!take_marked_power(rest, power)) return std::nullopt;
    if (!power) power = take_power(rest);
  } else {
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    const auto length = static_cast<std::size_t>(end - rest.data());
    term.assign(rest.substr(0, length));
    rest.remove_prefix(length);
    if (!take_marked_power(rest, power)) return std::nullopt;
  }
  if (power && *power != "1") term += superscript(*power);
  text = rest;
  return term;
}

// The separator after a term, typeset ("" at the end), taken off `text`;
// nothing where the text goes on with anything else.
std::optional<std::string> take_separator(std::string_view& text) {
  std::size_t spaces = 0;
  while (spaces < text.size() && text[spaces] == ' ') ++spaces;
  std::string_view rest = text.substr(spaces);
  if (rest.empty()) {
    text = rest;
    return std::string();
  }
  std::string separator = " ";
  if (take(rest, "/")) {
    separator = "/";
  } else if (!take(rest, ".") && !take(rest, "*") && spaces == 0) {
    return std::nullopt;
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  text = rest;
  return separator;
}

}  // namespace

std::string superscript(const std::string& exponent) {
  static constexpr std::array<std::string_view, 10> digits = {
      "\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
      "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string text;
  for (const char c : exponent) {
    if (c == '-') {
      text += "\u207b";
    } else if (is_digit(c)) {
      text += digits[static_cast<std::size_t>(c - '0')];
    }
  }
  return text;
}

std::string typeset_units(const std::string& units) {
  std::string_view rest = units;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return units;
  std::string typeset;
  while (!rest.empty()) {
    const auto term = take_term(rest);
    if (!term) return units;
    typeset += *term;
    const auto separator = take_separator(rest);
    if (!separator) return units;
    typeset += *separator;
  }
  return typeset;
}

}  // namespace sohc::quicklook
