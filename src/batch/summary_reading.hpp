// A summary read back, one directory's rows at a time, to resume a batch
// from it or to join it with others: which directories it holds, whether
// each ran to success and on what dataset, and whether its rows are as this
// version writes them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/dataset_stamp.hpp"
#include "common/grid.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc::batch {

class stop_signals;

// One directory's rows: one a field, in the field table's order.
struct summary_entry {
  std::string directory;  // as the summary shows it, without a formula's mark
  std::size_t line = 0;   // where its first row begins
  std::string rows;       // as written, line ends included
  // The status its first row gives: "0" for a success.
  std::string status;
  // Whether its rows are whole and each says the run succeeded.
  bool succeeded = false;
  // Where they also give the dataset's stamp: that stamp.
  std::optional<dataset_stamp> success;
  // The files its run read, as the run found them; none where its rows
  // hold none.
  std::vector<file_stamp> files_read;
  // The list, the part of it and the way of reading its first row records.
  std::string list;
  std::string share;
  std::string reading;
  // What each field was read from, as its row says: the variable's and the
  // file's cells, without a formula's mark.
  std::array<std::pair<std::string, std::string>, field_count> sources;
  // Where its rows are not whole, not in order or not as this version
  // writes them: what is wrong ("line 14: mean: not a number as the batch
  // writes it"). Empty when nothing is.
  std::string fault;
};

// What is handed each entry in turn.
using entry_taker = std::function<void(summary_entry&&)>;

// Hands `take` each directory's rows of the summary at `path`, in its
// order, as they are read: a summary of a large archive is never held
// whole. False when there is no file there. Throws usage_error naming the file (and the
// line) when it is not a regular file, cannot be read, or is not a summary
// of this version's table: `doing` says what the summary was read for
// ("cannot resume from", "cannot join"). With `stop`, a SIGINT or SIGTERM
// ends the process while it reads (a summary of a large archive takes a
// while).
bool for_each_summary_entry(const std::string& path, const std::string& doing,
                            const stop_signals* stop, const entry_taker& take);

// The same, every entry kept, in the summary's order; nothing when there is
// no file there.
std::optional<std::vector<summary_entry>> read_summary(const std::string& path,
                                                       const std::string& doing,
                                                       const stop_signals* stop = nullptr);

}  // namespace sohc::batch
