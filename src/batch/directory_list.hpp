// The directories named in a list file: one a line (a carriage return
// before the line feed is no part of it), empty lines skipped.
#pragma once

#include <string>
#include <vector>

namespace sohc::batch {

// Reads the list from the file `source`, or from standard input for "-".
// Throws usage_error when it cannot be read.
std::vector<std::string> read_directory_list(const std::string& source);

}  // namespace sohc::batch
