#include "common/diagnostic.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/whole_transfers.hpp"

namespace sohc {

void end_with(exit_status status, std::string_view line) {
  std::string text(line);
  text += '\n';
  write_all(STDERR_FILENO, text.data(), text.size());
  std::exit(code_of(status));
}

// Swappable by type, not by meaning: the line's own order: program, what, the system's text.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::string cannot_line(std::string_view program, std::string_view what, int error_number) {
  std::string line(program);
  line += ": cannot ";
  line += what;
  line += ": ";
  line += std::strerror(error_number);
  return line;
}

std::string quoted(std::string_view name) {
  std::string text = "\"";
  text += name;
  text += '"';
  return text;
}

}  // namespace sohc
