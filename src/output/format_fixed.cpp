// Exact fixed-point formatting.
//
// A finite double is M * 2^E with an integer M < 2^53. Rounding it to d
// decimals means rounding M * 10^d * 2^E to an integer N. For E >= 0 that is
// exact integer arithmetic; for E < 0 it is a right shift by -E whose dropped
// bits decide the rounding: above half rounds up, below half rounds down, and
// exactly half rounds to the even N (what the C library's printf does in the
// default rounding mode). With d <= 22 the product M * 10^d stays below 2^127,
// and values that would need more integer digits than the width allows are
// turned away before the shift, so one unsigned 128-bit integer holds every
// step. Widths and decimals beyond those bounds, which the tool never uses,
// fall back to the C library's exact conversion, with the same sign and
// asterisk rules applied to its digits.
#include "output/format_fixed.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace sohc {
namespace {

// Whether a minus sign goes in front: for every number whose sign bit is
// set, negative zero included.
enum class number_sign { plus, minus };

__extension__ using u128 = unsigned __int128;

constexpr int max_exact_decimals = 22;        // 10^22 * 2^53 < 2^127
constexpr int max_exact_integer_digits = 22;  // 10^22 is exact in double
constexpr int max_exact_width = 39;           // every N < 10^38 < 2^128

void right_justify(char* out, int width, std::string_view text) {
  const auto length = static_cast<int>(text.size());
  std::memset(out, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(out + (width - length), text.data(), text.size());
}

void fill_asterisks(char* out, int width) {
  std::memset(out, '*', static_cast<std::size_t>(width));
}

// Places the text of a rounded magnitude, sign first, right-justified; or
// asterisks when it is longer than the width.
void put_text(char* out, int width, number_sign sign, std::string_view digits_before_point,
              std::string_view digits_after_point) {
  const std::size_t length = (sign == number_sign::minus ? 1U : 0U) + digits_before_point.size() +
                             1 + digits_after_point.size();
  if (length > static_cast<std::size_t>(width)) {
    fill_asterisks(out, width);
    return;
  }
  char* p = out + (static_cast<std::size_t>(width) - length);
  std::memset(out, ' ', static_cast<std::size_t>(p - out));
  if (sign == number_sign::minus) *p++ = '-';
  std::memcpy(p, digits_before_point.data(), digits_before_point.size());
  p += digits_before_point.size();
  *p++ = '.';
  std::memcpy(p, digits_after_point.data(), digits_after_point.size());
}

// Powers of ten that a double holds exactly, 10^0 to 10^22.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

u128 power_of_ten(int exponent) {
  u128 result = 1;
  for (int i = 0; i < exponent; ++i) result *= 10;
  return result;
}

// round(magnitude * 10^decimals), ties to even, for magnitude < 10^22.
// Swappable by type, not by meaning: the magnitude, then its decimals, as format_fixed takes them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
u128 scaled_and_rounded(double magnitude, int decimals) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased_exponent = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t significand =
      biased_exponent == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
  const int exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;

  const u128 product = static_cast<u128>(significand) * power_of_ten(decimals);
  if (exponent >= 0) return product << exponent;
  const int shift = -exponent;
  if (shift >= 128) return 0;  // product < 2^127 lies below half of 2^shift
  const u128 quotient = product >> shift;
  const u128 remainder = product - (quotient << shift);
  const u128 half = static_cast<u128>(1) << (shift - 1);
  const bool round_up = remainder > half || (remainder == half && (quotient & 1) != 0);
  return quotient + (round_up ? 1 : 0);
}

void format_exact(char* out, double magnitude, number_sign sign, int width, int decimals) {
  const int integer_digits_allowed = width - 1 - decimals;
  // No text fits, or the magnitude needs more integer digits than there are columns.
  if (integer_digits_allowed < 1 || magnitude >= exact_powers_of_ten[integer_digits_allowed]) {
    fill_asterisks(out, width);
    return;
  }
  u128 scaled = scaled_and_rounded(magnitude, decimals);
  char text[2 * max_exact_width + 2];
  char* end = text + sizeof text;
  char* p = end;
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + static_cast<int>(scaled % 10));
    scaled /= 10;
  }
  char* point = p;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(scaled % 10));
    scaled /= 10;
  } while (scaled != 0);
  put_text(out, width, sign, std::string_view(p, static_cast<std::size_t>(point - p)),
           std::string_view(point, static_cast<std::size_t>(end - point)));
}

// Swappable by type, not by meaning: width and decimals, in printf's order.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void format_with_c_library(char* out, double magnitude, number_sign sign, int width, int decimals) {
  // The largest double has 309 integer digits.
  constexpr std::size_t max_integer_digits = 309;
  std::vector<char> text(max_integer_digits + 2 + static_cast<std::size_t>(decimals));
  const int length = std::snprintf(text.data(), text.size(), "%.*f", decimals, magnitude);
  const std::string_view all(text.data(), static_cast<std::size_t>(length));
  const std::size_t point = all.find('.');
  const std::string_view before = all.substr(0, point);
  const std::string_view after =
      point == std::string_view::npos ? std::string_view() : all.substr(point + 1);
  put_text(out, width, sign, before, after);
}

}  // namespace

// Swappable by type, not by meaning: the value, then its width, as format_fixed takes them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void format_non_finite_to(char* out, double value, int width) {
  constexpr std::string_view nan_forms[] = {"NaN"};
  constexpr std::string_view plus_forms[] = {"Infinity", "Inf"};
  constexpr std::string_view minus_forms[] = {"-Infinity", "-Inf"};
  std::span<const std::string_view> forms;
  if (std::isnan(value)) {
    forms = nan_forms;
  } else {
    forms = std::signbit(value) ? std::span<const std::string_view>(minus_forms)
                                : std::span<const std::string_view>(plus_forms);
  }
  for (const std::string_view form : forms) {
    if (form.size() <= static_cast<std::size_t>(width)) {
      right_justify(out, width, form);
      return;
    }
  }
  fill_asterisks(out, width);
}

void format_fixed_to(char* out, double value, int width, int decimals) {
  if (!std::isfinite(value)) {
    format_non_finite_to(out, value, width);
    return;
  }
  const number_sign sign = std::signbit(value) ? number_sign::minus : number_sign::plus;
  const double magnitude = std::fabs(value);
  if (decimals <= max_exact_decimals && width - 1 - decimals <= max_exact_integer_digits &&
      width <= max_exact_width) {
    format_exact(out, magnitude, sign, width, decimals);
  } else {
    format_with_c_library(out, magnitude, sign, width, decimals);
  }
}

std::string format_fixed(double value, int width, int decimals) {
  std::string text(static_cast<std::size_t>(width), ' ');
  format_fixed_to(text.data(), value, width, decimals);
  return text;
}

}  // namespace sohc
