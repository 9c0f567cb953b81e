// The one way a program of the project ends on a failure: one line on
// standard error, then the exit status of that failure.
#pragma once

#include <string>
#include <string_view>

#include "common/exit_status.hpp"

namespace sohc {

// Writes `line` and a line feed to standard error in one write, then ends
// the process with `status` through the ordinary exit, so that the
// process's end handling runs. A line that cannot be written does not
// change the status.
[[noreturn]] void end_with(exit_status status, std::string_view line);

// "<program>: cannot <what>: <the system's text of error_number>".
std::string cannot_line(std::string_view program, std::string_view what, int error_number);

// `name` in double quotes, as diagnostics name files and directories.
std::string quoted(std::string_view name);

}  // namespace sohc
