// A batch's summary as its figure shows it: the directories in the
// summary's order, which of them failed, and each field's statistics as
// series over the directories.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/grid.hpp"

namespace sohc::quicklook {

// NaN where a directory has no such statistic.
struct field_series {
  std::vector<double> mean, std_dev, min, max;
};

struct archive_series {
  std::vector<std::string> directories;  // as the batch was given them
  std::vector<char> failed;              // the run's status was not 0
  std::size_t failures = 0;
  std::array<field_series, field_count> fields;
};

// The series of the summary `text` (what sohc_batch --summary writes).
// Throws csv_error, naming the line, when the text is not such a summary:
// not CSV, another header, a row of another length, a directory's rows not
// one a field in the run's order, a statistic that is not a number.
archive_series series_of_summary(std::string_view text);

}  // namespace sohc::quicklook
