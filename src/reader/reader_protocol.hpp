// What the reader process and its owner say to each other (framed as
// common/messages.hpp frames everything). The reader is a program of its
// own, started with these descriptors:
//   3  its reports to the owner        4  the owner's commands
//   5  the file rules to enforce, when the owner made them
// and attaches the shared memory (a reader_memory) that its request names.
//
// The owner sends reader_request first. The reader loads and prepares the
// libraries, confines itself and reports reader_ready (or, when it cannot
// be started or confined, reader_not_started), then reads the dataset in
// its working directory: dataset_opened, then variable_found and field_read
// for each field in order, each with a step_outcome, and finished after the
// last field (and its labels and the dataset's description, when asked); it
// stops at the first step that fails. A kept reader then
// waits for read_in_directory, whose payload is the next run's working
// directory, and reads again.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/read_window.hpp"

namespace sohc {

inline constexpr int report_descriptor = 3;
inline constexpr int command_descriptor = 4;
inline constexpr int file_rules_descriptor = 5;

// A text within a message: NUL-terminated. One from the reader is taken
// only if it is printable ASCII, as every text of the library is.
template <std::size_t capacity>
struct wire_text {
  std::array<char, capacity> bytes{};

  void assign(std::string_view text);
  // The text, if it is one line of printable ASCII that ends in the array.
  std::optional<std::string_view> printable() const;
};

struct reader_request_message {
  wire_text<64> dataset;
  std::array<wire_text<64>, 4> variables;
  read_window window;
  bool labels;
  bool describe;
  bool kept_between_runs;
  std::int32_t memory;  // the shared segment
};

struct reader_ready_message {
  // The library's texts for a reader that dies during a step: for an
  // HDF5-based dataset, and for any other.
  wire_text<128> hdf5_death;
  wire_text<128> other_death;
  // The CPU time the reader process may use in all.
  std::int64_t cpu_seconds;
};

struct reader_not_started_message {
  std::int32_t error_number;
  wire_text<32> what;  // "start the reader", "confine the reader", ...
};

struct step_outcome {
  std::int32_t status;      // the library's status, NC_NOERR (0) on success
  std::int32_t dataset_id;  // the open dataset's identifier
  wire_text<256> text;      // the library's text of a failure's status
};

template <std::size_t capacity>
void wire_text<capacity>::assign(std::string_view text) {
  bytes.fill('\0');
  text.copy(bytes.data(), std::min(text.size(), capacity - 1));
}

template <std::size_t capacity>
std::optional<std::string_view> wire_text<capacity>::printable() const {
  std::size_t length = 0;
  while (length < capacity && bytes[length] != '\0') {
    const auto c = static_cast<unsigned char>(bytes[length]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    ++length;
  }
  if (length == capacity) return std::nullopt;
  return std::string_view(bytes.data(), length);
}

}  // namespace sohc
