#include "batch/directory_list.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "batch/usage_error.hpp"

namespace sohc::batch {
namespace {

[[noreturn]] void cannot_read(const std::string& source, int error_number) {
  throw usage_error("cannot read the list \"" + source + "\": " + std::strerror(error_number));
}

std::string whole_input(int descriptor, const std::string& source) {
  std::string text;
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t n = ::read(descriptor, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannot_read(source, errno);
    if (n == 0) return text;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

std::vector<std::string> read_directory_list(const std::string& source) {
  std::string text;
  if (source == "-") {
    text = whole_input(STDIN_FILENO, "standard input");
  } else {
    const int descriptor = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) cannot_read(source, errno);
    const std::unique_ptr<const int, void (*)(const int*)> closer(
        &descriptor, [](const int* open) { ::close(*open); });
    text = whole_input(descriptor, source);
  }
  std::vector<std::string> directories;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    // A list written on another system ends its lines in CR LF.
    std::size_t length = end - from;
    if (length > 0 && text[from + length - 1] == '\r') --length;
    if (length > 0) directories.emplace_back(text, from, length);
    from = end + 1;
  }
  return directories;
}

}  // namespace sohc::batch
