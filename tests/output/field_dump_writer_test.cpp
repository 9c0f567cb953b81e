/*
 * Writes whole grids through write_field_dump into scratch files and checks the bytes that come
 * back. The text is compared with a reference dump, with hand-placed fields and with the fixed
 * size of a dump, so that order, line breaks and width are each pinned down. The last two tests
 * let the writer fail in a child process and check its exit code and its message on standard
 * error.
 */
#include "output/field_dump_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/exit_status.hpp"
#include "netcdf_fixture.hpp"
#include "reference_format.hpp"
#include "scratch_dir.hpp"
#include "write_failures.hpp"

namespace sohc {
namespace {

using testing::read_file;
using testing::scratch_dir;

// 641 x 241 points make 154481 values of 10 characters, and 15449 line feeds end the 15448 full
// lines and the last short one: 1544810 + 15449 = 1560259.
constexpr std::size_t dump_file_bytes = 1560259;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text is read back while dir is still in scope, as the file lies in that directory.
std::string dump_of(const field_grid& grid) {
  const scratch_dir dir;
  const std::string path = (dir / "fort.91").string();
  write_field_dump(grid, path.c_str(), "sohc_stats");
  return read_file(path);
}

TEST(FieldDumpWriter, WritesEveryValueInStorageOrderTenToALine) {
  auto grid = std::make_unique<field_grid>();
  std::vector<float> values(grid->size());
  // The chained assignment gives the reference exactly the value stored in the grid.
  for (std::size_t k = 0; k < grid->size(); ++k)
    values[k] = (*grid)[k] = testing::pattern_value(0, k);
  EXPECT_EQ(dump_of(*grid), testing::reference_dump(values));
}

TEST(FieldDumpWriter, PlacesEachGridRowWhereTheRecordsCarryIt) {
  // Point (i, j) holds 1000 j + i, so every field names its own point.
  auto grid = std::make_unique<field_grid>();
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      (*grid)[static_cast<std::size_t>((j - 1) * nx + (i - 1))] = static_cast<float>(1000 * j + i);
    }
  }
  const std::string text = dump_of(*grid);
  ASSERT_EQ(text.size(), dump_file_bytes);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 15449U);
  // Line and field numbers count from 1 here, so field(65, 2) takes characters 10 to 19 of
  // lines[64].
  const auto field = [&](std::size_t line, std::size_t n) {
    return lines[line - 1].substr(10 * (n - 1), 10);
  };
  EXPECT_EQ(field(1, 1), "   1001.00");    // row 1 begins line 1
  EXPECT_EQ(field(65, 1), "   1641.00");   // the last point of row 1 ...
  EXPECT_EQ(field(65, 2), "   2001.00");   // ... and row 2 begins at its second field
  // Ten rows of 641 values fill exactly 641 lines, so this is the first row after row 1 to begin a
  // line.
  EXPECT_EQ(field(642, 1), "  11001.00");  // row 11 begins line 642
  EXPECT_EQ(lines.back(), " 241641.00");   // the last line holds (641, 241) alone
  // The bound leaves out the last line, which has 10 characters instead of 100.
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) ASSERT_EQ(lines[k].size(), 100U) << k;
}

TEST(FieldDumpWriter, KeepsItsSizeWhateverTheValues) {
  auto zeros = std::make_unique<field_grid>();
  const std::string zero_text = dump_of(*zeros);
  std::string expected;
  for (int line = 0; line < 15448; ++line) {
    for (int n = 0; n < 10; ++n) expected += "      0.00";
    expected += '\n';
  }
  expected += "      0.00\n";
  EXPECT_EQ(zero_text, expected);

  auto odd = std::make_unique<field_grid>();
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e20F,
                            -0.0F,
                            9999999.0F,
                            -999999.9375F};
  // Seven values against ten fields a line shift the pattern from line to line. The first 70
  // characters of the text hold each special once, before any line feed.
  for (std::size_t k = 0; k < odd->size(); ++k) (*odd)[k] = specials[k % 7];
  const std::string odd_text = dump_of(*odd);
  EXPECT_EQ(odd_text.size(), dump_file_bytes);
  EXPECT_EQ(odd_text.substr(0, 70),
            "       NaN  Infinity -Infinity**********     -0.009999999.00-999999.94");
}

TEST(FieldDumpWriter, CutsAnEarlierLongerFileToTheNewDump) {
  const scratch_dir dir;
  const std::string path = (dir / "fort.92").string();
  // The old content is longer than a dump, so a file overwritten but not cut would keep a tail of
  // x, which both checks below would notice.
  testing::write_file(path, std::string(3'000'000, 'x'));
  auto grid = std::make_unique<field_grid>();
  write_field_dump(*grid, path.c_str(), "sohc_stats");
  EXPECT_EQ(std::filesystem::file_size(path), dump_file_bytes);
  EXPECT_EQ(read_file(path).find('x'), std::string::npos);
}

using FieldDumpWriterDeathTest = ::testing::Test;

TEST_F(FieldDumpWriterDeathTest, EndsTheProcessWhenTheFileCannotBeCreated) {
  const scratch_dir dir;
  // A directory already standing under the dump's name makes opening it for writing fail with
  // EISDIR, whatever rights the test runs with.
  std::filesystem::create_directory(dir / "fort.93");
  const std::string path = (dir / "fort.93").string();
  auto grid = std::make_unique<field_grid>();
  EXPECT_EXIT(write_field_dump(*grid, path.c_str(), "sohc_stats"),
              ::testing::ExitedWithCode(code_of(exit_status::output_failure)),
              "^sohc_stats: cannot create \"" + path + "\": Is a directory\n$");
}

TEST_F(FieldDumpWriterDeathTest, EndsTheProcessWhenAWriteFails) {
  const scratch_dir dir;
  const std::string path = (dir / "fort.94").string();
  auto grid = std::make_unique<field_grid>();
  // The limit is set inside the statement, which runs in the child process, so that the test
  // process itself can go on writing. A dump is far longer than 1000 bytes.
  EXPECT_EXIT(
      {
        testing::fail_writes_beyond(1000);
        write_field_dump(*grid, path.c_str(), "sohc_stats");
      },
      ::testing::ExitedWithCode(code_of(exit_status::output_failure)),
      "^sohc_stats: cannot write \"" + path + "\": File too large\n$");
}

}  // namespace
}  // namespace sohc
