#include "quicklook/summary_series.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/csv_records.hpp"
#include "fields/field_table.hpp"
#include "summary/summary_columns.hpp"
#include "summary/summary_rows.hpp"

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

// A row's weighting: by area where it has a weighted mean. Only a row with
// a mean tells; a failed run's rows have neither.
std::optional<mean_weighting> weighting_of(const csv_record& row) {
  if (row.fields[mean_column].empty()) return std::nullopt;
  return row.fields[weighted_mean_column].empty() ? mean_weighting::by_point
                                                  : mean_weighting::by_area;
}

void append_statistics(field_series& series, const csv_record& row, mean_weighting weighting) {
  if (weighting == mean_weighting::by_area) {
    series.mean.push_back(statistic(row.fields[weighted_mean_column], row.line, "weighted_mean"));
    series.std_dev.push_back(
        statistic(row.fields[weighted_std_dev_column], row.line, "weighted_std_dev"));
  } else {
    series.mean.push_back(statistic(row.fields[mean_column], row.line, "mean"));
    series.std_dev.push_back(statistic(row.fields[std_dev_column], row.line, "std_dev"));
  }
  series.min.push_back(statistic(row.fields[min_column], row.line, "min"));
  series.max.push_back(statistic(row.fields[max_column], row.line, "max"));
  // A field without one valid point has the missing marker for its
  // statistics, as they are defined: no value to draw, a gap.
  if (row.fields[valid_points_column] == "0") {
    for (auto* values : {&series.mean, &series.std_dev, &series.min, &series.max}) {
      values->back() = none;
    }
  }
  const std::string_view units = unmarked_cell(row.fields[units_column]);
  if (!units.empty() && series.units.size() < most_units_kept &&
      std::find(series.units.begin(), series.units.end(), units) == series.units.end()) {
    series.units.emplace_back(units);
  }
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

// The series, as the reader places the summary's rows.
class series_builder : public summary_visitor {
 public:
  explicit series_builder(std::size_t directories) { reserve(series_, directories); }

  void row(const csv_record& row, std::size_t field, bool starts_entry) override {
    const std::optional<archive_date> date = date_in(row);
    if (starts_entry) {
      const run_outcome outcome = outcome_of(unmarked_cell(row.fields[status_column]));
      const std::string_view directory = unmarked_cell(row.fields[directory_column]);
      // A series' records after its first are points of the same entry.
      const bool next_record = !row.fields[record_column].empty() && !series_.directories.empty() &&
                               series_.directories.back() == directory;
      if (!next_record) ++series_.entries;
      if (!row.fields[record_column].empty()) ++series_.records;
      series_.directories.emplace_back(directory);
      series_.outcomes.push_back(outcome);
      series_.dates.push_back(date);
      if (outcome == run_outcome::failed) ++series_.failures;
      if (outcome == run_outcome::not_run) ++series_.not_run;
    } else if (!series_.dates.back()) {
      series_.dates.back() = date;
    }
    append_statistics(series_.fields[field], row, weighting_for(row));
  }

  void entry_end(bool /*whole*/, const std::string& /*fault*/) override {}

  archive_series finish() {
    series_.weighting = weighting_.value_or(mean_weighting::by_point);
    // Every entry has rows of the same fields (summary_rows.hpp).
    for (std::size_t k = 0; k < field_count; ++k) {
      if (!series_.directories.empty() && series_.fields[k].mean.empty()) {
        series_.uses[k] = field_use::left_out;
      }
    }
    return std::move(series_);
  }

 private:
  // One figure draws one kind of mean: the first row with a mean chooses,
  // and a summary whose rows mix the two (hand-joined) is refused rather
  // than drawn as one series.
  mean_weighting weighting_for(const csv_record& row) {
    const std::optional<mean_weighting> weighting = weighting_of(row);
    if (!weighting) return weighting_.value_or(mean_weighting::by_point);
    if (!weighting_) weighting_ = weighting;
    if (*weighting_ != *weighting) {
      throw csv_error(row.line, *weighting == mean_weighting::by_area
                                    ? "weighted_mean is given here and not on the rows before: "
                                      "a figure draws one kind of mean"
                                    : "weighted_mean is empty here and given on the rows before: "
                                      "a figure draws one kind of mean");
    }
    return *weighting;
  }

  archive_series series_;
  std::optional<mean_weighting> weighting_;
};

}  // namespace

archive_series series_of_summary(std::string_view text) {
  // A row is about a hundred bytes: room for every directory at once.
  series_builder series(text.size() / (100 * field_table.size()) + 1);
  read_summary_rows(text, summary_policy::strict, series);
  return series.finish();
}

}  // namespace sohc::quicklook
