// The batch's summary as CSV: one row per directory and field, quoted as
// RFC 4180 asks, each statistic as the shortest text that reads back to
// exactly the same number.
#pragma once

#include <string>
#include <string_view>

#include "batch/directory_outcome.hpp"

namespace sohc::batch {

// The header row, with its line end.
std::string summary_header();

// The rows of one directory (one per field, in run order), with line ends.
std::string summary_rows(std::string_view directory, const directory_outcome& outcome);

// "0", "2", "3", "signal 9", "timed out".
std::string status_text(const directory_outcome& outcome);

// One CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);

}  // namespace sohc::batch
