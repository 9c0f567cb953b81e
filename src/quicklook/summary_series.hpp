// A batch's summary as its figure shows it: the directories in the
// summary's order, how each run ended and the date of its record, and each
// field's statistics and units as series over the directories.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/grid.hpp"
#include "fields/reading_choice.hpp"
#include "quicklook/archive_dates.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::quicklook {

// NaN where a directory has no such statistic.
struct field_series {
  std::vector<double> mean, std_dev, min, max;
  // The units the directories' rows name, each once, in order of first
  // appearance; none where no row names any.
  std::vector<std::string> units;
};

// Which mean and standard deviation the series hold: each valid point
// alike (the mean and std_dev columns), or each weighted by its cell's area
// (weighted_mean and weighted_std_dev, where a batch ran with --weights
// area, as the papers that quote a field's mean mean it).
enum class mean_weighting { by_point, by_area };

struct archive_series {
  // A point a directory's run, or a record of a series (--records): each
  // point's directory as the batch was given it.
  std::vector<std::string> directories;
  // How many entries the points are of, and how many of the points are
  // records of a series (a failed entry's point is none).
  std::size_t entries = 0;
  std::size_t records = 0;
  std::vector<run_outcome> outcomes;
  std::vector<std::optional<archive_date>> dates;  // of the first row that has one
  std::size_t failures = 0;
  std::size_t not_run = 0;
  mean_weighting weighting = mean_weighting::by_point;
  std::array<field_series, field_count> fields;
  // Which fields the summary has rows of: all, unless its batch read only
  // some (--fields).
  std::array<field_use, field_count> uses{};

  bool drawn(std::size_t i) const { return outcomes[i] == run_outcome::succeeded; }
};

// The series of the summary `text` (what sohc_batch --summary writes).
// Throws csv_error, naming the line, when the text is not such a summary:
// not CSV, another header, a row of another length, a directory's rows not
// one a field in the run's order, a statistic that is not a number, a date
// that is not one, weighted means on some rows that have a mean and not on
// others.
archive_series series_of_summary(std::string_view text);

}  // namespace sohc::quicklook
