/*
 * Turns a batch summary's CSV text into parallel series in one pass, where index i stands for the
 * same directory in the names, outcomes, dates and each field's statistics. Rows come in groups,
 * one row for each entry of the field table and in its order, and a running field index tracks the
 * place in the group. The first row of a group adds the directory; the rows after it must repeat
 * its name and outcome. A row that breaks the pattern throws, so no partly filled series is
 * returned.
 */
#include "quicklook/summary_series.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/csv_records.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::quicklook {
namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// A statistic's cell: empty where the run left none, else a number as
// std::to_chars wrote it (nan and inf included).
double statistic(const std::string& cell, std::size_t line, const char* column) {
  // NaN keeps the directory's place in the series; skipping the cell would shift later
  // directories' values onto the wrong index.
  if (cell.empty()) return none;
  double value = 0;
  const char* end = cell.data() + cell.size();
  // Parsing stops at the first character that doesn't fit, so "12abc" reads as 12 with `stop` at
  // 'a'; comparing `stop` with `end` is what rejects such a cell.
  const auto [stop, error] = std::from_chars(cell.data(), end, value);
  // from_chars gives the infinities for numbers beyond the double range.
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) {
    throw csv_error(line, std::string(column) + " is not a number");
  }
  return value;
}

// Where a field's units differ between directories, the first few of them
// are enough to say so.
constexpr std::size_t most_units_kept = 3;

// Pushes one value to each of the four vectors even when cells are empty, which keeps them equal
// in length. Units are gathered apart from that: rows with degC, K, degC leave degC and K, and
// they carry no directory index.
void append_statistics(field_series& series, const csv_record& row) {
  series.mean.push_back(statistic(row.fields[mean_column], row.line, "mean"));
  series.std_dev.push_back(statistic(row.fields[std_dev_column], row.line, "std_dev"));
  series.min.push_back(statistic(row.fields[min_column], row.line, "min"));
  series.max.push_back(statistic(row.fields[max_column], row.line, "max"));
  const std::string_view units = unmarked_cell(row.fields[units_column]);
  if (!units.empty() && series.units.size() < most_units_kept &&
      std::find(series.units.begin(), series.units.end(), units) == series.units.end()) {
    series.units.emplace_back(units);
  }
}

run_outcome outcome_of(std::string_view status) {
  if (status.empty()) return run_outcome::not_run;
  return status == success_status ? run_outcome::succeeded : run_outcome::failed;
}

// A date's cell: empty where the run read none.
std::optional<archive_date> date_in(const csv_record& row) {
  const std::string_view cell = unmarked_cell(row.fields[date_column]);
  if (cell.empty()) return std::nullopt;
  const auto date = read_archive_date(cell);
  if (!date) throw csv_error(row.line, "date is not a date (YYYY-MM-DD)");
  return date;
}

// Sets capacity only, so a poor estimate costs reallocation or memory but never changes the
// result.
void reserve(archive_series& series, std::size_t directories) {
  series.directories.reserve(directories);
  series.outcomes.reserve(directories);
  series.dates.reserve(directories);
  for (field_series& field : series.fields) {
    for (auto* values : {&field.mean, &field.std_dev, &field.min, &field.max}) {
      values->reserve(directories);
    }
  }
}

}  // namespace

archive_series series_of_summary(std::string_view text) {
  if (!text.starts_with(summary_header_row)) {
    throw csv_error(1, "not the header of a sohc_batch summary");
  }
  csv_records records(text, summary_column_count);
  csv_record row;
  records.next(row);  // the header
  archive_series series;
  // A row is about a hundred bytes: room for every directory at once.
  reserve(series, text.size() / (100 * field_table.size()) + 1);
  std::size_t field = 0;
  std::size_t first_line = 0;
  while (records.next(row)) {
    if (row.fields.size() != summary_column_count) {
      throw csv_error(row.line, "expected " + std::to_string(summary_column_count) +
                                    " fields, not " + std::to_string(row.fields.size()));
    }
    const std::string_view directory = unmarked_cell(row.fields[directory_column]);
    const run_outcome outcome = outcome_of(unmarked_cell(row.fields[status_column]));
    const std::optional<archive_date> date = date_in(row);
    // Only this branch adds a directory and counts its outcome, so a failed directory counts once,
    // not once per field. It also guarantees that back() below has an element.
    if (field == 0) {
      first_line = row.line;
      series.directories.emplace_back(directory);
      series.outcomes.push_back(outcome);
      series.dates.push_back(date);
      if (outcome == run_outcome::failed) ++series.failures;
      if (outcome == run_outcome::not_run) ++series.not_run;
    } else if (directory != series.directories.back() || outcome != series.outcomes.back()) {
      throw csv_error(row.line, "the rows of the directory from line " +
                                    std::to_string(first_line) + " end after " +
                                    field_table[field - 1].variable_name);
    } else if (!series.dates.back()) {
      // An earlier row's date is kept without comparing it with later ones.
      series.dates.back() = date;
    }
    // Checked before the statistics are stored, since `field` alone decides which series receives
    // them.
    if (row.fields[field_column] != field_table[field].variable_name) {
      throw csv_error(row.line,
                      std::string("expected the row of ") + field_table[field].variable_name);
    }
    append_statistics(series.fields[field], row);
    field = (field + 1) % field_table.size();
  }
  // The loop can't notice a last group cut short, because no row follows it; the remaining fields
  // would have one value fewer than there are directories.
  if (field != 0) {
    throw csv_error(first_line, "the directory's rows end after " +
                                    std::string(field_table[field - 1].variable_name));
  }
  return series;
}

}  // namespace sohc::quicklook
