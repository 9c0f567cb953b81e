// The directories named in a list file: one a line (a carriage return
// before the line feed is no part of it), empty lines skipped. A list is
// text: a NUL byte, a line longer than any path the system takes, or a
// list past the sizes below is refused rather than read without end.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "summary/summary_cells.hpp"

namespace sohc::batch {

// The most lines a list may have, empty ones counted (as many directories
// as a batch of a few hundred thousand a day runs in a month; as many as a
// summary's list may hold)...
inline constexpr std::size_t most_list_lines = most_list_entries;
// ...the longest line, a path the system takes (PATH_MAX counts its NUL)...
inline constexpr std::size_t longest_list_line = PATH_MAX - 1;
// ...and the most bytes of the whole list, which the batch holds.
inline constexpr std::size_t largest_list = std::size_t{1} << 30;

class stop_signals;

// Reads the list from the file `source`, or from standard input for "-".
// Throws usage_error, naming the line where there is one, when it cannot
// be read or is not such a list. With `stop`, a SIGINT or SIGTERM ends the
// process while it waits for the list or reads it (a pipe, a named pipe, a
// terminal may take long).
std::vector<std::string> read_directory_list(const std::string& source,
                                             const stop_signals* stop = nullptr);

}  // namespace sohc::batch
