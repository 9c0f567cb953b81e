// A directory (or dataset file) named twice in a batch's list would run
// twice, at once in two workers (or two tasks of a job array), each writing
// the same files: the list is refused before anything runs. Two entries name one directory when
// they reach the same directory, whatever their text ("run01", "./run01",
// "run01/", a link to it); entries that reach no directory now cannot be
// told apart so, and name one when their texts are the same.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/entry_location.hpp"

namespace sohc::batch {

class stop_signals;

// What the entries reach now.
struct entries_found {
  struct entry {
    std::size_t place;  // 0-based
    std::string name;
  };
  std::optional<entry> first_dataset_file;
};

// Throws usage_error naming, 1-based as the user counts them, the first
// entry that names the same directory (or dataset file) as an earlier one,
// and that one. With `stop`, a SIGINT or SIGTERM ends the process while it
// looks (a list of millions on a network file system may take long).
entries_found refuse_repeated_entries(const std::vector<std::string>& entries,
                                      const stop_signals* stop = nullptr);

}  // namespace sohc::batch
