// The dump's fast formatter against the exact general one, bit pattern by
// bit pattern. tools/check_dump_format_exhaustive runs all 2^32 of them.
#include "output/dump_value_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "output/format_fixed.hpp"

namespace sohc {
namespace {

void expect_same_as_general(float value) {
  char fast[dump_field_width];
  put_dump_value(fast, value);
  ASSERT_EQ(std::string(fast, dump_field_width),
            format_fixed(static_cast<double>(value), dump_field_width, dump_field_decimals))
      << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(value);
}

std::vector<float> boundary_values() {
  std::vector<float> values = {0.0F,
                               -0.0F,
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               0.005F,
                               0.015F,
                               0.125F,
                               -0.125F,
                               0.375F,
                               missing_value,
                               9999999.0F,
                               9999999.5F,
                               10000000.0F,
                               -999999.9375F,
                               -1000000.0F,
                               8388608.0F,
                               16777216.0F};
  // Neighbours of every edge above, both directions.
  const std::size_t base_count = values.size();
  for (std::size_t k = 0; k < base_count; ++k) {
    values.push_back(std::nextafter(values[k], std::numeric_limits<float>::infinity()));
    values.push_back(std::nextafter(values[k], -std::numeric_limits<float>::infinity()));
  }
  // Every exact halfway value k/8 with an odd k, of both signs, up to 2^20.
  for (int k = 1; k < (1 << 23); k += 2) {
    values.push_back(static_cast<float>(k) / 8.0F);
    values.push_back(-static_cast<float>(k) / 8.0F);
  }
  return values;
}

TEST(DumpValueFormat, MatchesTheGeneralFormatterOnBoundaries) {
  for (const float value : boundary_values()) expect_same_as_general(value);
}

TEST(DumpValueFormat, MatchesTheGeneralFormatterOnRandomBitPatterns) {
  std::mt19937 random(2026);
  for (int n = 0; n < 10'000'000; ++n) {
    expect_same_as_general(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  }
}

TEST(DumpValueFormat, MatchesTheGeneralFormatterWhereDigitsArePrinted) {
  // Uniform bit patterns are mostly far too large or too small to show digits;
  // sweep every exponent that prints something instead.
  std::mt19937 random(641);
  for (std::uint32_t biased = 0; biased < 160; ++biased) {
    for (int n = 0; n < 20'000; ++n) {
      const std::uint32_t bits = (random() & 0x807FFFFFU) | (biased << 23);
      expect_same_as_general(std::bit_cast<float>(bits));
    }
  }
}

}  // namespace
}  // namespace sohc
