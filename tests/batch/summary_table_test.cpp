// The summary's text: RFC 4180 quoting that a CSV reader takes back whole,
// the status words, and numbers that read back to the same bits.
#include "batch/summary_table.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "csv_reading.hpp"
#include "summary/summary_cells.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::batch {
namespace {

TEST(SummaryTable, FieldsAreQuotedOnlyWhenTheyMustBeAndReadBackWhole) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"", ""},
      {"plain dir/name-1", "plain dir/name-1"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format",
       "\"ncopen: filename \"\"sohc_all.nc\"\": NetCDF: Unknown file format\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_field(c.text), c.written);
    const auto rows = testing::read_csv(csv_field(c.text) + ",x\n");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0], (testing::csv_row{c.text, "x"}));
  }
}

// Text a spreadsheet would take for a formula is marked and quoted; the
// mark is one apostrophe, which a reader drops to get the text back.
TEST(SummaryTable, TextThatASpreadsheetWouldTakeForAFormulaIsMarked) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"=1+1", "\"'=1+1\""},
      {"+1+2", "\"'+1+2\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tindented", "\"'\tindented\""},
      {"\rreturn", "\"'\rreturn\""},
      {"'quoted already", "\"''quoted already\""},
      {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      {"run=1", "run=1"},
      {"2003-05", "2003-05"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_text_cell(c.text), c.written);
    const auto rows = testing::read_csv(csv_text_cell(c.text) + "\n");
    ASSERT_EQ(rows.size(), 1U);
    const std::string& cell = rows[0][0];
    EXPECT_EQ(cell.starts_with('\'') ? cell.substr(1) : cell, c.text);
  }
  // Where a directory's name stands in the summary.
  directory_outcome outcome;
  const std::string rows = summary_rows("=1+1", outcome, sohc_stats_reading(),
                                        {.list = "1:sha256:ab", .share = "all", .reading = ""});
  EXPECT_TRUE(rows.starts_with("\"'=1+1\",0,,ohc,")) << rows;
  // Where its list and share stand, and sohc_stats's way of reading (nothing).
  EXPECT_TRUE(rows.ends_with(",1:sha256:ab,all,\n")) << rows;
}

TEST(SummaryTable, StatusWords) {
  directory_outcome outcome;
  EXPECT_EQ(status_text(outcome), "0");
  outcome.code = 3;
  EXPECT_EQ(status_text(outcome), "3");
  outcome.how = directory_outcome::ending::signalled;
  outcome.code = 9;
  EXPECT_EQ(status_text(outcome), "signal 9");
  outcome.how = directory_outcome::ending::timed_out;
  EXPECT_EQ(status_text(outcome), "timed out");
}

// Values whose shortest text is long, tiny, huge or special, each read back
// as a double to exactly the value the statistics were computed from.
TEST(SummaryTable, StatisticsReadBackToTheSameBits) {
  const double doubles[] = {0.1,
                            1.0 / 3.0,
                            5e-324,
                            std::numeric_limits<double>::max(),
                            -0.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  const float floats[] = {0.1F,       1.0F / 3.0F,
                          1e-45F,     std::numeric_limits<float>::max(),
                          -999.0F,    -std::numeric_limits<float>::infinity(),
                          16777217.0F};
  for (std::size_t k = 0; k < std::size(doubles); ++k) {
    directory_outcome outcome;
    run_statistics statistics{};
    for (field_stats& s : statistics) {
      s = {2147483647, -1, doubles[k], -doubles[k], floats[k], -floats[k]};
    }
    outcome.records = {
        {.record = 0, .statistics = statistics, .weighted = std::nullopt, .readings = {}}};
    const auto rows = testing::read_csv(summary_rows("d", outcome, sohc_stats_reading(), {}));
    ASSERT_EQ(rows.size(), 4U);
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), std::size_t{summary_column_count});
      EXPECT_EQ(row[valid_points_column], "2147483647");
      EXPECT_EQ(row[outliers_column], "-1");
      const double std_dev = std::strtod(row[std_dev_column].c_str(), nullptr);
      const double mean = std::strtod(row[mean_column].c_str(), nullptr);
      // Read as every CSV reader reads numbers: as doubles.
      const double min = std::strtod(row[min_column].c_str(), nullptr);
      const double max = std::strtod(row[max_column].c_str(), nullptr);
      if (std::isnan(doubles[k])) {
        EXPECT_TRUE(std::isnan(std_dev) && std::isnan(mean)) << row[std_dev_column];
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std_dev), std::bit_cast<std::uint64_t>(doubles[k]));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(mean), std::bit_cast<std::uint64_t>(-doubles[k]));
      }
      EXPECT_EQ(std::bit_cast<std::uint64_t>(min),
                std::bit_cast<std::uint64_t>(static_cast<double>(floats[k])));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(max),
                std::bit_cast<std::uint64_t>(-static_cast<double>(floats[k])));
    }
  }
}

}  // namespace
}  // namespace sohc::batch
