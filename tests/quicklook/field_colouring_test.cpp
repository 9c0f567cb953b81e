// Each field's colour map chosen by what it holds, not by its role.
#include "quicklook/field_colouring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/grid.hpp"

namespace sohc::quicklook {
namespace {

// 1001 values evenly from `low` to `high`.
std::vector<float> ramp(double low, double high) {
  std::vector<float> values(1001);
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = static_cast<float>(low + (high - low) * static_cast<double>(k) / 1000.0);
  }
  return values;
}

TEST(FieldColouring, DivergingWhereBothSignsAreSubstantial) {
  using enum colour_map_kind;
  const struct {
    const char* name;
    std::vector<float> values;
    colour_map_kind expected;
  } cases[] = {
      {"a sea surface height anomaly", ramp(-0.8, 1.2), diverging},
      {"a temperature in degrees Celsius, sea ice at -1.8", ramp(-1.8, 30), sequential},
      {"a temperature anomaly mostly warm", ramp(-0.5, 4), diverging},
      {"heat content, all positive", ramp(1e9, 3e9), sequential},
      {"all negative", ramp(-50, -1), sequential},
      {"zero and above", ramp(0, 10), sequential},
      {"constant", std::vector<float>(100, 3.0F), sequential},
      // Beyond the 1st and 99th percentiles a few strays do not count.
      {"positive but for strays",
       [] {
         std::vector<float> values = ramp(10, 20);
         for (std::size_t k = 0; k < 5; ++k) values[k * 100] = -15.0F;
         return values;
       }(),
       sequential},
      // Missing points and non-finite values are not what a field holds.
      {"missing and NaN besides positive values",
       [] {
         std::vector<float> values = ramp(1, 2);
         values.insert(values.end(), 500, missing_value);
         values.insert(values.end(), 500, NAN);
         return values;
       }(),
       sequential},
      {"nothing valid", std::vector<float>(10, missing_value), sequential},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colours_for(c.values), c.expected) << c.name;
  }
}

// A fixed range takes the map its values would: diverging where it
// straddles zero with both reaches substantial.
TEST(FieldColouring, AFixedRangeTakesTheMapOfItsValues) {
  using enum colour_map_kind;
  const struct {
    double low, high;
    colour_map_kind expected;
  } cases[] = {
      {-1, 1, diverging},  {-0.5, 4, diverging},  {-5, 30, diverging},  {-1.8, 30, sequential},
      {0, 10, sequential}, {-50, -1, sequential}, {20, 28, sequential},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colours_for_range(c.low, c.high), c.expected) << c.low << ':' << c.high;
    EXPECT_EQ(colours_for_range(c.low, c.high), colours_for(ramp(c.low, c.high)))
        << c.low << ':' << c.high;
  }
}

}  // namespace
}  // namespace sohc::quicklook
