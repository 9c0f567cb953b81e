// The dump's fixed-point field, width 10 with 2 decimals, for one
// single-precision value: the hot path of the tool, 617,924 values a run.
//
// A finite float is m * 2^e with an integer m < 2^24, so m * 100 < 2^31 and
// rounding the value to 2 decimals is rounding m * 100 * 2^e to an integer N.
// Every value that fits has e <= 0 (from 2^24 on, the text is too wide), and
// for e < -32 the product lies below half of 2^-e and rounds to 0; in between
// one 64-bit shift does it, its dropped bits deciding the rounding with ties
// to even, exactly as the general formatter does. The text then fits when
// N < 10^9 (10^8 with a minus sign). NaN and the infinities take the general
// path. The differential tests hold this against format_fixed bit for bit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "io/format_fixed.hpp"

namespace sohc {

inline constexpr int dump_field_width = 10;
inline constexpr int dump_field_decimals = 2;

namespace dump_format_detail {

inline constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_two_digits(char* out, std::uint32_t value) {
  std::memcpy(out, two_digits + 2 * value, 2);
}

}  // namespace dump_format_detail

// Writes exactly dump_field_width characters to `out`.
inline void put_dump_value(char* out, float value) {
  using dump_format_detail::put_two_digits;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased_exponent = (bits >> 23) & 0xFFU;
  if (biased_exponent == 0xFFU) {
    format_non_finite_to(out, static_cast<double>(value), dump_field_width);
    return;
  }
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t fraction = bits & 0x7FFFFFU;
  const std::uint64_t significand = biased_exponent == 0 ? fraction : (fraction | 0x800000U);
  const int exponent = (biased_exponent == 0 ? 1 : static_cast<int>(biased_exponent)) - 150;

  const std::uint64_t limit = negative ? 100000000U : 1000000000U;
  std::uint64_t scaled = 0;
  if (exponent > 0) {
    scaled = limit;  // at least 2^24: too wide either way
  } else if (exponent == 0) {
    scaled = significand * 100;
  } else if (exponent >= -32) {
    const int shift = -exponent;
    const std::uint64_t product = significand * 100;
    const std::uint64_t quotient = product >> shift;
    const std::uint64_t remainder = product - (quotient << shift);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    scaled = quotient + ((remainder > half || (remainder == half && (quotient & 1U) != 0)) ? 1 : 0);
  }
  if (scaled >= limit) {
    std::memcpy(out, "**********", dump_field_width);
    return;
  }

  std::memcpy(out, "          ", dump_field_width);
  auto integer_part = static_cast<std::uint32_t>(scaled / 100);
  put_two_digits(out + 8, static_cast<std::uint32_t>(scaled % 100));
  out[7] = '.';
  char* p = out + 7;
  while (integer_part >= 100) {
    p -= 2;
    put_two_digits(p, integer_part % 100);
    integer_part /= 100;
  }
  if (integer_part >= 10) {
    p -= 2;
    put_two_digits(p, integer_part);
  } else {
    *--p = static_cast<char>('0' + integer_part);
  }
  if (negative) *--p = '-';
}

}  // namespace sohc
