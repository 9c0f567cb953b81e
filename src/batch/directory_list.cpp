#include "batch/directory_list.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "batch/stop_signals.hpp"
#include "batch/usage_error.hpp"
#include "common/descriptor.hpp"
#include "common/shown_text.hpp"

namespace sohc::batch {
namespace {

constexpr const char* standard_input_name = "-";
constexpr std::size_t chunk_size = 65536;

// The list's lines as its bytes arrive, so that no more of it is held than
// the directories it names and the line under way.
class list_lines {
 public:
  explicit list_lines(std::string source) : source_(std::move(source)) {}

  // A chunk may end in mid-line: that part stays in line_ and the next call continues it. With
  // "a\nb" then "c\n", the lines are "a" and "bc".
  void take(std::string_view bytes) {
    read_ += bytes.size();
    if (read_ > largest_list) refuse("is larger than 1 GiB");
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      add_to_line(bytes.substr(0, end));
      if (end == std::string_view::npos) return;
      end_line();
      bytes.remove_prefix(end + 1);
    }
  }

  std::vector<std::string> finish() {
    // A last line without a line feed still counts. The names are moved out, so this is the final
    // call.
    if (!line_.empty()) end_line();
    return std::move(directories_);
  }

  [[noreturn]] void cannot_read(int error_number) const {
    throw usage_error("cannot read the list " + source_ + ": " + std::strerror(error_number));
  }

 private:
  [[noreturn]] void refuse(const std::string& what) const {
    throw usage_error("the list " + source_ + " " + what);
  }
  [[noreturn]] void refuse_line(const std::string& what) const {
    throw usage_error("the list " + source_ + ": line " + std::to_string(line_number_ + 1) + " " +
                      what);
  }

  // The length is tested before appending, so line_ never holds more than one byte over the limit.
  void add_to_line(std::string_view part) {
    if (part.find('\0') != std::string_view::npos) {
      refuse_line("holds a NUL byte (a list has one directory a line)");
    }
    // One byte beyond the longest line: the carriage return of a CR LF end.
    if (line_.size() + part.size() > longest_list_line + 1) {
      refuse_line("is longer than " + std::to_string(longest_list_line) + " bytes");
    }
    line_.append(part);
  }

  void end_line() {
    // A list written on another system ends its lines in CR LF.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    // Catches the line that used the extra byte for something other than a carriage return.
    if (line_.size() > longest_list_line) {
      refuse_line("is longer than " + std::to_string(longest_list_line) + " bytes");
    }
    if (++line_number_ > most_list_lines) {
      refuse("has more than " + std::to_string(most_list_lines) + " lines");
    }
    // A moved-from string has an unspecified value, so the clear below is needed before the next
    // line is gathered.
    if (!line_.empty()) directories_.push_back(std::move(line_));
    line_.clear();
  }

  std::string source_;  // as messages name it
  std::size_t read_ = 0;
  // The line under way is therefore this plus one, which is what refuse_line prints.
  std::size_t line_number_ = 0;  // lines ended so far
  std::string line_;
  std::vector<std::string> directories_;
};

// Waits until `input` has bytes (or its end) to read, ending the process
// if a stop signal comes first; false (errno set) when it cannot wait.
bool wait_for_input(int input, const stop_signals* stop) {
  std::array<pollfd, 2> watched{{{.fd = input, .events = POLLIN, .revents = 0},
                                 {.fd = stop != nullptr ? stop->watched() : descriptor::none,
                                  .events = POLLIN,
                                  .revents = 0}}};
  for (;;) {
    const int ready = ::poll(watched.data(), watched.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (stop != nullptr) stop->end_if_stopped();
    if (watched[0].revents != 0) return true;
  }
}

}  // namespace

std::vector<std::string> read_directory_list(const std::string& source, const stop_signals* stop) {
  const bool from_standard_input = source == standard_input_name;
  list_lines lines(from_standard_input ? "standard input" : quoted_shown(source));
  descriptor opened;
  if (!from_standard_input) {
    // Without waiting in the open for a named pipe's writer: the wait is
    // the reading's, where a signal ends it. (Standard input is shared with
    // whoever started the batch: its flags stay as they are.)
    opened.reset(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.is_open()) lines.cannot_read(errno);
  }
  const int input = from_standard_input ? STDIN_FILENO : opened.get();
  std::array<char, chunk_size> chunk{};
  for (;;) {
    if (!wait_for_input(input, stop)) lines.cannot_read(errno);
    const ssize_t n = ::read(input, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) lines.cannot_read(errno);
    if (n == 0) return lines.finish();
    lines.take(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace sohc::batch
