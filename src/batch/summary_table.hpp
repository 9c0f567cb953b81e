// A directory's rows of the batch's summary (summary/), from how its run
// ended and what it read.
#pragma once

#include <string>
#include <string_view>

#include "batch/directory_outcome.hpp"
#include "fields/reading_choice.hpp"

namespace sohc::batch {

// Where a summary's rows come from: the list's fingerprint
// (list_fingerprint.hpp), the part of it the batch took (shard.hpp), and
// how the batch read and what it wrote (reading_text.hpp).
struct summary_origin {
  std::string list;
  std::string share;
  std::string reading;
};

// The rows of one directory (one per field `reading` reads, in run order),
// with line ends;
// the directory's name and the diagnostic as shown_text (common/shown_text.hpp)
// shows them.
// Its fields read as `reading` chose (what a directory not run would have
// read is not known: those cells stay empty).
std::string summary_rows(std::string_view directory, const directory_outcome& outcome,
                         const reading_choice& reading, const summary_origin& origin);

// How a directory that was not run (a stopped batch's, or one that no
// joined summary holds) stands in a summary: no status, the diagnostic
// "not run".
directory_outcome not_run_outcome();

// "0", "2", "3", "signal 9", "timed out"; nothing for a directory not run.
std::string status_text(const directory_outcome& outcome);

}  // namespace sohc::batch
