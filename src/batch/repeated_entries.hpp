// A directory named twice in a batch's list would run twice, at once in two
// workers (or two tasks of a job array), each writing the same files: the
// list is refused before anything runs. Two entries name one directory when
// they reach the same directory, whatever their text ("run01", "./run01",
// "run01/", a link to it); entries that reach no directory now cannot be
// told apart so, and name one when their texts are the same.
#pragma once

#include <string>
#include <vector>

namespace sohc::batch {

class stop_signals;

// Throws usage_error naming, 1-based as the user counts them, the first
// entry that names the same directory as an earlier one, and that one.
// With `stop`, a SIGINT or SIGTERM ends the process while it looks (a list
// of millions on a network file system may take long).
void refuse_repeated_entries(const std::vector<std::string>& entries,
                             const stop_signals* stop = nullptr);

}  // namespace sohc::batch
