#include "output/format_fixed.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "reference_format.hpp"

namespace sohc {
namespace {

using testing::reference_fixed;

struct fixed_case {
  double value;
  int width;
  int decimals;
  const char* text;
};

constexpr double f(float value) {
  return static_cast<double>(value);
}

// The worked examples and the edges of both shapes the tool uses.
const fixed_case cases[] = {
    {f(-999.0F), 10, 2, "   -999.00"},
    {f(-999.0F), 14, 5, "    -999.00000"},
    {154481.0, 14, 5, "  154481.00000"},
    {0.0, 10, 2, "      0.00"},
    {-0.0, 10, 2, "     -0.00"},
    {f(-0.004F), 10, 2, "     -0.00"},
    {f(0.004F), 10, 2, "      0.00"},
    {-0.5, 10, 2, "     -0.50"},
    {f(0.015F), 10, 2, "      0.01"},
    {f(17.3F), 10, 2, "     17.30"},
    {f(-273.15F), 10, 2, "   -273.15"},
    {f(9999999.0F), 10, 2, "9999999.00"},
    {f(-999999.9375F), 10, 2, "-999999.94"},
    {f(10000000.0F), 10, 2, "**********"},
    {f(-1000000.0F), 10, 2, "**********"},
    {-0.000001, 14, 5, "      -0.00000"},
    {12.3456789, 14, 5, "      12.34568"},
    {f(1234.567F), 14, 5, "    1234.56702"},
    {1234.567, 14, 5, "    1234.56700"},
    {99999999.99999, 14, 5, "99999999.99999"},
    {-10000000.0, 14, 5, "**************"},
    {123456789.0, 14, 5, "**************"},
    {123456.789012, 14, 5, "  123456.78901"},
    // Rounding up across the last column that fits, and the first that does not.
    {9999999.994, 10, 2, "9999999.99"},
    {9999999.995, 10, 2, "9999999.99"},  // stored just below the half
    {9999999.996, 10, 2, "**********"},
    {-999999.994, 10, 2, "-999999.99"},
    {-999999.996, 10, 2, "**********"},
    {99999999.999994, 14, 5, "99999999.99999"},
    {99999999.999996, 14, 5, "**************"},
    {-9999999.999994, 14, 5, "-9999999.99999"},
    {-9999999.999996, 14, 5, "**************"},
    // Exact halfway values round to even.
    {0.125, 10, 2, "      0.12"},
    {0.375, 10, 2, "      0.38"},
    {-2.625, 10, 2, "     -2.62"},
    {0.000005, 14, 5, "       0.00001"},  // stored just above half
    {std::ldexp(1.0, -1074), 14, 5, "       0.00000"},
    {-std::ldexp(1.0, -1074), 10, 2, "     -0.00"},
    {std::numeric_limits<double>::max(), 14, 5, "**************"},
    {-std::numeric_limits<double>::max(), 10, 2, "**********"},
    // Other widths and decimals: the point stands even with no decimals, and
    // the leading zero is never dropped to make room.
    {42.5, 4, 0, " 42."},
    {43.5, 4, 0, " 44."},
    {0.5, 3, 2, "***"},
    {-0.25, 5, 2, "-0.25"},
    {7.0, 1, 0, "*"},
    {0.1, 25, 22, " 0.1000000000000000055511"},
    {1e30, 40, 3, "     1000000000000000019884624838656.000"},
};

TEST(FormatFixed, ProducesTheDefinedTextForEachCase) {
  for (const fixed_case& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.text)
        << "value " << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatFixed, WritesNonFiniteValuesRightJustifiedInTheirWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(format_fixed(nan, 10, 2), "       NaN");
  EXPECT_EQ(format_fixed(-nan, 14, 5), "           NaN");
  EXPECT_EQ(format_fixed(inf, 10, 2), "  Infinity");
  EXPECT_EQ(format_fixed(-inf, 10, 2), " -Infinity");
  EXPECT_EQ(format_fixed(-inf, 14, 5), "     -Infinity");
  EXPECT_EQ(format_fixed(inf, 4, 2), " Inf");
  EXPECT_EQ(format_fixed(-inf, 4, 2), "-Inf");
  EXPECT_EQ(format_fixed(-inf, 3, 2), "***");
  EXPECT_EQ(format_fixed(nan, 2, 0), "**");
}

// Against the C library's exact conversion, for the two shapes of the tool.
void expect_same_as_printf(double value) {
  for (const auto& [width, decimals] : {std::pair{10, 2}, std::pair{14, 5}}) {
    ASSERT_EQ(format_fixed(value, width, decimals), reference_fixed(value, width, decimals))
        << "bits " << std::hex << std::bit_cast<std::uint64_t>(value) << " value " << value;
  }
}

TEST(FormatFixed, MatchesPrintfOnRandomSinglePrecisionPatterns) {
  std::mt19937 random(91);
  for (int n = 0; n < 2'000'000; ++n) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) expect_same_as_printf(static_cast<double>(value));
  }
}

TEST(FormatFixed, MatchesPrintfOnRandomDoublePrecisionPatterns) {
  std::mt19937_64 random(94);
  std::uniform_int_distribution<int> exponent(-60, 40);
  for (int n = 0; n < 1'000'000; ++n) {
    const auto bits = random();
    const double any = std::bit_cast<double>(bits);
    if (std::isfinite(any)) expect_same_as_printf(any);
    // Most random patterns are huge or tiny; also cover the magnitudes that print digits.
    const double mantissa =
        std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
    expect_same_as_printf(std::ldexp(mantissa, exponent(random)));
  }
}

TEST(FormatFixed, MatchesPrintfOnExactHalfwayValues) {
  // k/2^m with few bits are exactly representable; those ending in 5 at the
  // first dropped decimal are ties.
  for (int k = -4000; k <= 4000; ++k) {
    for (int m = 1; m <= 8; ++m) expect_same_as_printf(std::ldexp(static_cast<double>(k), -m));
  }
}

}  // namespace
}  // namespace sohc
