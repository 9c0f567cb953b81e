// The dump's fixed-point field, width 10 with 2 decimals, for one
// single-precision value: the hot path of the tool, 617,924 values a run.
//
// Rounding. A finite float is m * 2^e with an integer m < 2^24, so its
// magnitude times 100 is m * 100 * 2^e with m * 100 < 2^31: exact in double
// precision, subnormals included. Below 10^8 (the magnitudes that print
// digits here), adding and then subtracting 2^52 rounds that exact product
// to an integer N in the current rounding mode, which is to nearest with ties
// to even: exactly what the general formatter does to the stored value.
//
// Digits. Below 10^8 (a million), N has eight digits at most, of which the
// last two are decimals. Magnitudes below 1000, the common case by far, take
// the text of their integer part, blanks and sign included, from a table of
// 2 x 1000 eight-byte heads built at compile time, and the decimals from a
// table of digit pairs. Larger ones convert all eight digits at once in one
// 64-bit word (split into halves, pairs and digits by multiplying with
// reciprocals that are exact for these ranges), turn the leading zeros of the
// integer part into blanks through a byte mask, and put a minus sign in place
// of the last blank. A million or more, NaN and the infinities take the
// general path. The differential tests hold this against format_fixed bit for
// bit, and a one-off exhaustive check runs all 2^32 patterns.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/format_fixed.hpp"

namespace sohc {

inline constexpr int dump_field_width = 10;
inline constexpr int dump_field_decimals = 2;

namespace dump_format_detail {

inline constexpr int small_integer_parts = 1000;

// The first eight columns of a field whose integer part is below 1000: the
// integer part right-justified in columns 1-7 behind its sign, then the point.
// Index [negative][integer part]; bytes in memory order.
struct small_heads {
  std::uint64_t text[2][small_integer_parts];
};

constexpr small_heads make_small_heads() {
  small_heads heads{};
  for (int negative = 0; negative < 2; ++negative) {
    for (int integer = 0; integer < small_integer_parts; ++integer) {
      char columns[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', '.'};
      int at = 6;
      int rest = integer;
      do {
        columns[at--] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      if (negative != 0) columns[at] = '-';
      std::uint64_t word = 0;
      for (int k = 7; k >= 0; --k) word = (word << 8) | static_cast<unsigned char>(columns[k]);
      heads.text[negative][integer] = word;
    }
  }
  return heads;
}

inline constexpr small_heads heads_below_1000 = make_small_heads();

inline constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The eight decimal digits of value < 10^8 as ASCII, most significant digit
// in the lowest byte (memory order).
inline std::uint64_t eight_digits(std::uint32_t value) {
  const std::uint64_t high = value / 10000;
  const std::uint64_t low = value % 10000;
  std::uint64_t lanes = high | (low << 32);  // two lanes of 0..9999
  const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007FULL;
  lanes = ((lanes - hundreds * 100) << 16) | hundreds;  // four lanes of 0..99
  const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
  lanes = ((lanes - tens * 10) << 8) | tens;  // eight lanes of 0..9
  return lanes | 0x3030303030303030ULL;
}

}  // namespace dump_format_detail

// Writes exactly dump_field_width characters to `out`.
inline void put_dump_value(char* out, float value) {
  using namespace dump_format_detail;
  constexpr double two_to_52 = 4503599627370496.0;
  const double hundredfold = std::fabs(static_cast<double>(value)) * 100.0;
  // A million or more, NaN and the infinities: rare, and asterisks or words.
  // (No product below this bound rounds up to 10^8.)
  if (!(hundredfold < 99999999.5)) {
    format_fixed_to(out, static_cast<double>(value), dump_field_width, dump_field_decimals);
    return;
  }
  const auto scaled = static_cast<std::uint32_t>((hundredfold + two_to_52) - two_to_52);

  const bool negative = std::signbit(value);
  std::uint64_t head = 0;
  std::uint16_t tail = 0;
  if (scaled < 100U * small_integer_parts) {
    const std::uint32_t integer = scaled / 100;
    head = heads_below_1000.text[negative ? 1 : 0][integer];
    std::memcpy(&tail, two_digits + std::size_t{2} * (scaled - integer * 100), sizeof tail);
  } else {
    // One blank, the eight digits d0..d7 of N with a point before the last
    // two, and the integer part's leading zeros made blanks.
    const std::uint64_t digits = eight_digits(scaled);
    head = (((digits << 8) | ' ') & 0x00FFFFFFFFFFFFFFULL) | (std::uint64_t{'.'} << 56);
    tail = static_cast<std::uint16_t>(digits >> 48);
    // Leading zero digits, at most five: the integer part keeps its last digit
    // (here N is at least 10^5, so there are two at most).
    const int zero_digits = std::countr_zero(digits ^ 0x3030303030303030ULL) / 8;
    const unsigned leading_zeros = zero_digits > 5 ? 5U : static_cast<unsigned>(zero_digits);
    const std::uint64_t blank_mask = ((std::uint64_t{1} << (8 * leading_zeros)) - 1) << 8;
    head = (head & ~blank_mask) | (0x2020202020202020ULL & blank_mask);
    // The last blank becomes the minus sign of a negative value.
    head += (negative ? std::uint64_t{'-' - ' '} : 0U) << (8 * leading_zeros);
  }
  std::memcpy(out, &head, sizeof head);
  std::memcpy(out + sizeof head, &tail, sizeof tail);
}

}  // namespace sohc
