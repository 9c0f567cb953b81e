#include "stats/sub_stat.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "reference_format.hpp"

namespace sohc {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr float inf_f = std::numeric_limits<float>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float m = missing_value;

field_stats stats_of(std::int32_t columns, std::int32_t rows, const std::vector<float>& grid,
                     field_stats out = {-7, -7, 77.0, 77.0, 77.0F, 77.0F}) {
  sub_stat(columns, rows, grid.data(), out.valid_count, out.outlier_count, out.std_dev, out.mean,
           out.min_value, out.max_value, missing_value);
  return out;
}

field_stats stats_of(const std::vector<float>& values) {
  return stats_of(static_cast<std::int32_t>(values.size()), 1, values);
}

// Bit for bit: the sign of zero counts, and any NaN equals any NaN.
template <typename T>
bool same_bits(T a, T b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  if constexpr (sizeof(T) == 8) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  } else {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
}

void expect_stats(const field_stats& actual, const field_stats& expected) {
  EXPECT_EQ(actual.valid_count, expected.valid_count);
  EXPECT_EQ(actual.outlier_count, expected.outlier_count);
  EXPECT_PRED2(same_bits<double>, actual.std_dev, expected.std_dev);
  EXPECT_PRED2(same_bits<double>, actual.mean, expected.mean);
  EXPECT_PRED2(same_bits<float>, actual.min_value, expected.min_value);
  EXPECT_PRED2(same_bits<float>, actual.max_value, expected.max_value);
}

std::vector<float> repeated(std::size_t count, float value) {
  return std::vector<float>(count, value);
}

std::vector<float> zeros_and(std::size_t zeros, float last) {
  std::vector<float> values(zeros, 0.0F);
  values.push_back(last);
  return values;
}

// The deviation as defined, for cases where it is not a round number:
// single-precision squares of single-precision deviations, summed in order.
double defined_std_dev(const std::vector<float>& values, double mean) {
  double squares = 0.0;
  for (const float x : values) {
    const auto deviation = static_cast<float>(static_cast<double>(x) - mean);
    const float square = deviation * deviation;
    squares += static_cast<double>(square);
  }
  return std::sqrt(squares / static_cast<double>(values.size()));
}

const field_stats no_valid_point = {0, 0, -999.0, -999.0, -999.0F, -999.0F};

TEST(SubStat, GivesTheMarkerResultsWhenNoPointIsValid) {
  expect_stats(stats_of(repeated(grid_points, m)), no_valid_point);
  const std::vector<float> ones = repeated(16, 1.0F);
  for (const auto& [columns, rows] :
       {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 4}, std::pair{4, -3}, std::pair{-1, -1}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    expect_stats(stats_of(columns, rows, ones), no_valid_point);
  }
}

TEST(SubStat, MatchesTheDefinedResultsBitForBit) {
  const float tiny = 1e-25F;
  const float tiny_next = std::nextafter(tiny, 1.0F);
  const float two64 = 18446744073709551616.0F;
  const float below_two64 = 18446744073709551616.0F - 1099511627776.0F;  // 2^64 - 2^40
  const float next_to_marker = std::nextafter(m, 0.0F);

  struct stat_case {
    const char* name;
    std::vector<float> values;
    field_stats expected;
  };
  std::vector<float> one_valid = repeated(grid_points, m);
  one_valid[777] = 12.75F;
  std::vector<float> with_missing = {m, 4.0F, m, -2.0F, m};

  const std::vector<float> plus_zero_first = {0.0F, -0.0F, 1.0F};
  const std::vector<float> minus_zero_first = {-0.0F, 0.0F, 1.0F};
  const std::vector<float> minus_zero_largest = {-0.0F, 0.0F, -1.0F};
  const stat_case cases[] = {
      {"one valid point", one_valid, {1, 0, 0.0, 12.75, 12.75F, 12.75F}},
      {"constant field", repeated(grid_points, -1.5F), {grid_points, 0, 0.0, -1.5, -1.5F, -1.5F}},
      {"missing points are skipped", with_missing, {2, 0, 3.0, 1.0, -2.0F, 4.0F}},
      // A scaled deviation of exactly 3 is no outlier.
      {"nine zeros and 100", zeros_and(9, 100.0F), {10, 0, 30.0, 10.0, 0.0F, 100.0F}},
      // Here it is 3.0000002 in double precision, which rounds to 3 in single.
      {"nine zeros and 1",
       zeros_and(9, 1.0F),
       {10, 0, defined_std_dev(zeros_and(9, 1.0F), 0.1), 0.1, 0.0F, 1.0F}},
      {"nineteen zeros and 100",
       zeros_and(19, 100.0F),
       {20, 1, 21.79449471770337, 5.0, 0.0F, 100.0F}},
      {"squares that underflow to zero",
       {tiny, tiny, tiny_next},
       {3, 3, 0.0, (static_cast<double>(tiny) * 2 + static_cast<double>(tiny_next)) / 3, tiny,
        tiny_next}},
      {"a deviation of 2^64 overflows when squared",
       {two64, -two64},
       {2, 0, inf, 0.0, -two64, two64}},
      {"the largest deviation below 2^64 does not",
       {below_two64, -below_two64},
       {2, 0, std::sqrt(static_cast<double>(below_two64 * below_two64)), 0.0, -below_two64,
        below_two64}},
      {"a NaN is valid and spreads", {1.0F, nan_f, 2.0F}, {3, 0, nan, nan, nan_f, nan_f}},
      {"+inf among finite values", {1.0F, inf_f, -3.0F}, {3, 0, nan, inf, -3.0F, inf_f}},
      {"the neighbour of the marker is valid",
       {next_to_marker, m},
       {1, 0, 0.0, static_cast<double>(next_to_marker), next_to_marker, next_to_marker}},
      {"all negative zeros", repeated(5, -0.0F), {5, 0, 0.0, 0.0, 0.0F, 0.0F}},
      {"+0 before -0 keeps +0 as minimum",
       plus_zero_first,
       {3, 0, defined_std_dev(plus_zero_first, 1.0 / 3), 1.0 / 3, 0.0F, 1.0F}},
      {"-0 before +0 keeps -0 as minimum",
       minus_zero_first,
       {3, 0, defined_std_dev(minus_zero_first, 1.0 / 3), 1.0 / 3, -0.0F, 1.0F}},
      {"-0 before +0 keeps -0 as maximum",
       minus_zero_largest,
       {3, 0, defined_std_dev(minus_zero_largest, -1.0 / 3), -1.0 / 3, -1.0F, -0.0F}},
  };
  for (const stat_case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_stats(stats_of(c.values), c.expected);
  }
}

TEST(SubStat, OverwritesEveryResultOfAnEarlierField) {
  const std::vector<float> values = zeros_and(9, 100.0F);
  const field_stats fresh = stats_of(10, 1, values, {});
  const field_stats reused = stats_of(10, 1, values, {154481, 99, nan, -inf, -5.0F, 1e30F});
  expect_stats(reused, fresh);
}

TEST(SubStat, ReadsTheGridAsColumnsTimesRowsInStorageOrder) {
  // Only the first nx * ny values belong to the grid.
  const std::vector<float> values = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F, 1000.0F};
  const field_stats stats = stats_of(3, 2, values);
  EXPECT_EQ(stats.valid_count, 6);
  EXPECT_EQ(stats.mean, 3.5);
  EXPECT_EQ(stats.max_value, 6.0F);
}

// The order of the additions decides the last bits: a field whose sums
// differ between one accumulator in storage order and a pairwise or
// reordered summation. If a sum is reordered or fused, this fails.
TEST(SubStat, SumsOneValueAtATimeInStorageOrder) {
  std::vector<float> values;
  // 2^55 + 1 rounds back to 2^55 in double precision, so each group of four
  // adds 1 in storage order but 0 when the pairs are summed first.
  const float big = 36028797018963968.0F;  // 2^55
  for (int k = 0; k < 1000; ++k) {
    const float group[] = {big, 1.0F, -big, 1.0F};
    values.push_back(group[k % 4]);
  }
  values.push_back(0.1F);

  double sequential = 0.0;
  for (const float x : values) sequential += static_cast<double>(x);
  double pairwise_sum = 0.0;
  {
    std::vector<double> level(values.begin(), values.end());
    while (level.size() > 1) {
      std::vector<double> next;
      for (std::size_t k = 0; k + 1 < level.size(); k += 2) next.push_back(level[k] + level[k + 1]);
      if (level.size() % 2 == 1) next.push_back(level.back());
      level = next;
    }
    pairwise_sum = level[0];
  }
  double backwards = 0.0;
  for (auto it = values.rbegin(); it != values.rend(); ++it) backwards += static_cast<double>(*it);
  const double count = static_cast<double>(values.size());
  ASSERT_TRUE(sequential / count != pairwise_sum / count ||
              sequential / count != backwards / count);

  const field_stats stats = stats_of(values);
  EXPECT_PRED2(same_bits<double>, stats.mean, sequential / count);

  EXPECT_PRED2(same_bits<double>, stats.std_dev, defined_std_dev(values, stats.mean));
}

// Against a long-hand implementation of the definition, on many small
// random fields made to sit near the edges: outliers close to three
// deviations, zeros of both signs, the marker, NaN, infinities, subnormals,
// and values far apart in magnitude.
TEST(SubStat, MatchesTheLongHandDefinitionOnRandomFields) {
  std::mt19937 random(2411);
  const float specials[] = {
      missing_value, 0.0F,  -0.0F, nan_f, inf_f, -inf_f, std::numeric_limits<float>::denorm_min(),
      1e-30F,        3e38F, -3e38F};
  for (int field = 0; field < 20000; ++field) {
    const std::size_t size = 1 + random() % 40;
    std::vector<float> values(size);
    const int kind = static_cast<int>(random() % 4);
    for (float& x : values) {
      switch (kind) {
        case 0:  // mostly one value, a few others: scaled deviations near 3
          x = random() % 5 == 0 ? static_cast<float>(random() % 200) / 8.0F : 1.0F;
          break;
        case 1:  // any bit pattern
          x = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
          break;
        case 2:  // ordinary values with the odd special one
          x = random() % 10 == 0 ? specials[random() % std::size(specials)]
                                 : std::ldexp(static_cast<float>(random() % 2001) - 1000.0F,
                                              static_cast<int>(random() % 20) - 10);
          break;
        default:  // neighbours of one value
          x = std::nextafter(1e-25F, static_cast<float>(random() % 3));
          break;
      }
    }
    SCOPED_TRACE("field " + std::to_string(field));
    expect_stats(stats_of(values), testing::reference_stats(values));
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace sohc
