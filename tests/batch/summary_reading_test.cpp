// A summary read back one directory's rows at a time: rows as the batch
// writes them make whole entries, successes with their datasets; rows cut
// short, out of order, or disagreeing about their directory's run are
// found and named, and a file that is not a summary is refused.
#include "batch/summary_reading.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/summary_table.hpp"
#include "batch/usage_error.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::batch {
namespace {

// Goes into each row the entries are checked on, so `list` and `share` must come back equal to
// these. The comma in `reading` has to be quoted in a row.
const summary_origin origin{
    .list = "2:sha256:911169ddaaf146aff539f58c26c489af3b892dff0fe283c1c264c65ae5aa59a2",
    .share = "all",
    .reading = "cf region -30:30,30:190"};

// The ending and code stay at their defaults, which the summary writes as status 0.
directory_outcome success() {
  directory_outcome outcome;
  outcome.records = {{.record = 0, .statistics = {}, .weighted = std::nullopt, .readings = {}}};
  outcome.stamp = dataset_stamp{2479364, "2026-12-15T20:09:26.026085047Z"};
  return outcome;
}

// The lines of one directory's rows.
std::vector<std::string> lines_of(const std::string& rows) {
  // Each piece keeps its line feed, so pieces can be joined again in any order to make a faulty
  // file. `rows` must end with a line feed: without one, `find` gives npos, `end` wraps to 0 and
  // the loop begins again at the start. A line feed inside a quoted cell would split a row.
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < rows.size();) {
    const std::size_t end = rows.find('\n', from) + 1;
    lines.push_back(rows.substr(from, end - from));
    from = end;
  }
  return lines;
}

std::vector<summary_entry> entries_of(const std::string& rows) {
  const testing::scratch_dir dir;
  testing::write_file(dir / "summary.csv", std::string(summary_header_row) + rows);
  return *read_summary((dir / "summary.csv").string(), "cannot resume from");
}

TEST(SummaryReading, WholeEntriesAndTheFaultsOfOthers) {
  const auto good = lines_of(summary_rows("d", success(), sohc_stats_reading(), origin));
  directory_outcome failure;
  failure.code = 3;
  failure.diagnostic = "ncopen: filename \"sohc_all.nc\": NetCDF: HDF error";
  const auto failed = lines_of(summary_rows("d", failure, sohc_stats_reading(), origin));
  const struct {
    std::string name;
    std::string rows;
    std::string status;
    // Status 0 alone is not enough: rows with a fault keep the status of their first row but carry
    // no success.
    bool succeeded;
    std::string fault;
  } cases[] = {
      {"a success", good[0] + good[1] + good[2] + good[3], "0", true, ""},
      {"a failure", failed[0] + failed[1] + failed[2] + failed[3], "3", false, ""},
      {"cut short", good[0] + good[1], "0", false, "line 2: the rows end after sst"},
      {"out of order", good[0] + good[2] + good[1] + good[3], "0", false,
       "line 2: the rows end after ohc"},
      {"without its first row", good[1] + good[2] + good[3], "0", false,
       "line 2: a row of sst without the rows of the fields before it"},
      {"a row of another run", good[0] + good[1] + failed[2] + good[3], "0", false,
       "line 4: status: not that of the directory's first row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entries = entries_of(c.rows);
    ASSERT_FALSE(entries.empty());
    // Only the first entry is checked; how many the faulty rows make is left open.
    const summary_entry& entry = entries.front();
    EXPECT_EQ(entry.directory, "d");
    EXPECT_EQ(entry.line, 2U);
    EXPECT_EQ(entry.status, c.status);
    EXPECT_EQ(entry.success.has_value(), c.succeeded);
    EXPECT_EQ(entry.fault, c.fault);
    EXPECT_EQ(entry.list, origin.list);
    EXPECT_EQ(entry.share, origin.share);
    // A whole entry keeps its rows byte for byte, quotes and line feeds included.
    if (c.fault.empty()) {
      EXPECT_EQ(entry.rows, c.rows);
    }
  }
  // One directory's rows after another's: two entries.
  const auto two = entries_of(summary_rows("a", success(), sohc_stats_reading(), origin) +
                              summary_rows("'=b", success(), sohc_stats_reading(), origin));
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[1].directory, "'=b") << "as the summary shows it, without the formula's mark";
  EXPECT_EQ(two[1].line, 6U);
}

TEST(SummaryReading, AFileThatIsNoSummaryIsRefused) {
  const testing::scratch_dir dir;
  // A file that does not exist is no error: the result is empty and nothing is thrown.
  EXPECT_FALSE(read_summary((dir / "none.csv").string(), "cannot join"));
  // In turn: another header, a row with too few cells, and a quote never closed, which takes the
  // commas and the line feed into its cell.
  for (const std::string& text :
       {std::string("directory,status\n"), std::string(summary_header_row) + "d,0\n",
        std::string(summary_header_row) + "\"d,0" + std::string(22, ',') + "\n"}) {
    testing::write_file(dir / "summary.csv", text);
    EXPECT_THROW(read_summary((dir / "summary.csv").string(), "cannot join"), usage_error) << text;
  }
}

}  // namespace
}  // namespace sohc::batch
