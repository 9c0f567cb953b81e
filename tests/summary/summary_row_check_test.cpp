// Rows read back from a summary: one as the batch writes it passes, and
// each way a hand or a program may have changed a cell is found and named.
#include "summary/summary_row_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/csv_records.hpp"
#include "summary/summary_columns.hpp"

namespace sohc {
namespace {

// A row of ohc as the batch writes it, cell by cell.
std::vector<std::string> written_row() {
  const std::pair<summary_column, std::string_view> written[] = {
      {directory_column, "run 01"},
      {status_column, "0"},
      {field_column, "ohc"},
      {valid_points_column, "98283"},
      {outliers_column, "0"},
      {std_dev_column, "26.03325238509943"},
      {mean_column, "-0.5"},
      {min_column, "31.97524642944336"},
      {max_column, "125.99449920654297"},
      {format_column, "classic"},
      {records_column, "1"},
      {grid_column, "241x641"},
      {dataset_bytes_column, "2479364"},
      {dataset_modified_column, "2026-12-15T20:09:26.026085047Z"},
      {variable_column, "ohc"},
      {file_column, "sohc_all.nc"},
      {region_column, "241x641"},
      {list_column, "2:sha256:3b1f58b6d7a6a6db1d3a4dd4bbcb6a57c3e4a1d5b8c0e7f0a2a4c6e8f0a2c4e6"},
      {share_column, "block 20:3"},
  };
  std::vector<std::string> cells(summary_column_count);
  for (const auto& [column, text] : written) cells[column] = std::string(text);
  return cells;
}

std::string fault_of(const std::vector<std::string>& raw_cells) {
  std::string text;
  for (const std::string& cell : raw_cells) {
    if (!text.empty()) text += ',';
    text += cell;
  }
  text += '\n';
  csv_records records(text);
  csv_record row;
  EXPECT_TRUE(records.next(row));
  return row_fault(row.fields, row.text, 0);
}

TEST(SummaryRowCheck, ARowAsTheBatchWritesItPassesAndEachChangeIsNamed) {
  const struct {
    std::string name;
    summary_column column;
    std::string raw;    // the cell as it stands in the file
    std::string fault;  // empty: none
  } cases[] = {
      {"as written", status_column, "0", ""},
      {"a marked formula", diagnostic_column, "\"'=1+1\"", ""},
      {"a marked apostrophe", notes_column, "\"''quoted\"", ""},
      {"NaN and infinities", min_column, "nan", ""},
      {"infinity", std_dev_column, "inf", ""},
      {"a formula unmarked", diagnostic_column, "\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
       "diagnostic: not printable text marked as the batch marks it"},
      {"an at sign unmarked", notes_column, "@SUM(A1)",
       "notes: not printable text marked as the batch marks it"},
      {"a mark without a formula", directory_column, "'run 01",
       "directory: not printable text marked as the batch marks it"},
      {"a control character", directory_column, "\"run\x1b]0;x\a\"",
       "directory: not printable text marked as the batch marks it"},
      {"trailing zeros", mean_column, "-0.50", "mean: not a number as the batch writes it"},
      {"an exponent the batch does not write", mean_column, "-5e-1",
       "mean: not a number as the batch writes it"},
      {"not a number", std_dev_column, "abc", "std_dev: not a number as the batch writes it"},
      {"a double as a minimum", min_column, "31.975",
       "min: not a single-precision value as the batch writes it"},
      {"a fraction of a point", valid_points_column, "98283.5",
       "valid_points: not a count of points as the batch writes it"},
      {"a region's points, more than sohc_stats's grid", valid_points_column, "1036800", ""},
      {"more points than a field may hold", outliers_column, "16777217",
       "outliers: not a count of points as the batch writes it"},
      {"a status of another kind", status_column, "ok", "status: not a status"},
      {"statistics of a failure", status_column, "signal 9", "statistics without a success"},
      {"a success without statistics", max_column, "", "a success without its statistics"},
      {"another field", field_column, "sst", "field: not the field of its place"},
      {"a format of no name", format_column, "netcdf", "format: not a format's name"},
      {"a grid cut short", grid_column, "241x", "grid: not rows by columns"},
      {"a date without a time", dataset_modified_column, "2026-12-15",
       "dataset_modified: not a time as the batch writes it"},
      {"a number quoted", status_column, "\"0\"", "not quoted as the batch quotes"},
      {"the whole list", share_column, "all", ""},
      {"a shard", share_column, "shard 2/5", ""},
      {"a share of no kind", share_column, "block 20", "share: not a part of a list"},
      {"no list", list_column, "", "list: not a list's fingerprint"},
      {"a list's digest cut short", list_column, "2:sha256:3b1f", "list: not a list's fingerprint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> cells = written_row();
    cells[c.column] = std::string(c.raw);
    EXPECT_EQ(fault_of(cells), c.fault);
  }
}

}  // namespace
}  // namespace sohc
