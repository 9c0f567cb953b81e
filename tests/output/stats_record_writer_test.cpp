/*
 * Writes statistics records through an output_file and compares the file's bytes with literal
 * text. The cases cover the layout of one record, including values that do not fit their field,
 * and the order of several records in one file. The last test makes a write fail in a child
 * process and checks how that process ends.
 */
#include "output/stats_record_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "common/exit_status.hpp"
#include "scratch_dir.hpp"
#include "write_failures.hpp"

namespace sohc {
namespace {

using testing::read_file;
using testing::scratch_dir;

// The file is closed before it is read back, so the text is what a finished file holds. All
// records go through the one open output_file, in the order of the list.
std::string records_of(std::initializer_list<field_stats> records) {
  const scratch_dir dir;
  const std::string path = (dir / "stats.dat").string();
  output_file file = output_file::create(path.c_str(), "sohc_stats");
  for (const field_stats& stats : records) write_stats_record(stats, file);
  file.close();
  return read_file(path);
}

TEST(StatsRecordWriter, WritesSixFieldsOfWidthFourteenAndALineFeed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each record is 6 x 14 characters and a line feed, 85 bytes. The last two values of a record
  // are floats and show their own rounding: 1234.567F prints as 1234.56702. With five decimals 1e8
  // needs 15 characters, so its field is filled with asterisks and the record keeps its length.
  const struct {
    field_stats stats;
    const char* record;
  } cases[] = {
      {{154481, 12, 30.0, 123456.789012, 1234.567F, -273.15F},
       "  154481.00000      12.00000      30.00000  123456.78901    1234.56702    -273.14999\n"},
      {{0, 0, -999.0, -999.0, -999.0F, -999.0F},
       "       0.00000       0.00000    -999.00000    -999.00000    -999.00000    -999.00000\n"},
      {{1, 0, 0.0, -0.000001, -0.0F, 0.0F},
       "       1.00000       0.00000       0.00000      -0.00000      -0.00000       0.00000\n"},
      {{3, 0, nan, nan, static_cast<float>(nan), std::numeric_limits<float>::infinity()},
       "       3.00000       0.00000           NaN           NaN           NaN      Infinity\n"},
      {{2, 2, 1e300, -1e8, -1e20F, 1e8F},
       "       2.00000       2.00000********************************************************\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(records_of({c.stats}), c.record);
}

TEST(StatsRecordWriter, AppendsEachRecordBehindTheOnesBefore) {
  const field_stats first{5, 1, 1.5, 2.5, 1.0F, 4.0F};
  const field_stats second{7, 0, 0.25, -3.0, -4.0F, -2.0F};
  // The records begin at bytes 0, 85 and 170. Writing the first one again after a different one
  // shows that nothing of the second carries over into the third.
  const std::string text = records_of({first, second, first});
  ASSERT_EQ(text.size(), 3U * stats_record_bytes);
  EXPECT_EQ(text.substr(0, 85), text.substr(170, 85));
  EXPECT_EQ(
      text.substr(85, 85),
      "       7.00000       0.00000       0.25000      -3.00000      -4.00000      -2.00000\n");
}

TEST(StatsRecordWriterDeathTest, EndsTheProcessWhenTheRecordCannotBeWritten) {
  const scratch_dir dir;
  const std::string path = (dir / "stats.dat").string();
  const field_stats stats{1, 0, 0.0, 1.0, 1.0F, 1.0F};
  // One record of 85 bytes stays under the limit of 100, while two would need 170.
  EXPECT_EXIT(
      {
        // The second record takes the file past the limit; the line that
        // says so (to standard error, a file here too) fits under it.
        testing::fail_writes_beyond(100);
        output_file file = output_file::create(path.c_str(), "sohc_stats");
        write_stats_record(stats, file);
        write_stats_record(stats, file);
      },
      ::testing::ExitedWithCode(code_of(exit_status::output_failure)),
      "^sohc_stats: cannot write \"" + path + "\": File too large\n$");
}

}  // namespace
}  // namespace sohc
