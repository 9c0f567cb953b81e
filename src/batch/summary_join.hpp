// Summaries of parts of one list (the tasks of a job array, the shares of
// one machine) joined into one: every directory of the list once, in the
// list's order, each summary checked against the list it claims. Nothing
// is lost or doubled without a line saying so.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/exit_status.hpp"

namespace sohc::batch {

struct join_request {
  std::string list_source;             // a list file, or "-" for standard input
  std::vector<std::string> summaries;  // their rows, in this order, where two hold one directory
  std::optional<std::string> output;   // the joined summary's file; standard output when none
};

// Writes the joined summary: for each directory of the list, its rows from
// the summaries that hold it (the first that does, when more than one
// does), or rows marking it not run where none does; names on standard
// error each summary of another list, each directory no summary holds or
// two hold, and each whose rows are not as this version writes them; ends
// with a line counting the directories. Success when every directory of
// the list is held once, some_directories_failed otherwise. Throws
// usage_error when the list or a summary cannot be read or is not one.
exit_status join_summaries(const join_request& request);

}  // namespace sohc::batch
