// Everything the reader program and its owner say to each other, and the
// memory they share: the one place both sides take it from. Messages are
// framed as common/messages.hpp frames everything.
//
// Two processes and one conversation per run:
// - The reader program (sohc_reader) is started once by its owner with
//   owner_channel_descriptor, a Unix socket to the owner, and the number
//   of the shared memory segment (a reader_memory) as its one argument. It
//   loads and prepares the netCDF and HDF5 libraries, and reports `ready`
//   on the socket (or `not_started`). It never opens a dataset.
// - For each run the owner sends a reader_request on the socket, with two
//   descriptors: the write end of a pipe new to this run, for the run's
//   reports, and the run's working directory. The reader program ends the
//   run before (its process killed and reaped, whatever it was doing) and
//   forks a new process for this one, which confines itself to the files
//   the request names in that directory, reads them into the shared
//   memory and reports each step on the run's pipe, in the order of
//   run_conversation below; the first failing step is the last report.
//   Nothing a run does can reach another run's pipe or its memory: a run
//   starts only once the one before has ended.
// - The owner takes only the messages the conversation expects, in their
//   order, each within the run's deadline; anything else ends the run as a
//   reader that dies does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/grid.hpp"
#include "common/read_window.hpp"

namespace sohc {

// The reader program's socket to its owner.
inline constexpr int owner_channel_descriptor = 3;
// In a run's process: the run's report pipe (the socket closed).
inline constexpr int run_report_descriptor = 3;

enum class reader_message : std::uint32_t {
  // The owner to the reader program: read in this run (a reader_request),
  // with the run's report pipe and working directory.
  run_request,
  // The reader program to its owner, once, before any run: it is ready (a
  // reader_ready_message), or it cannot be started (a
  // reader_not_started_message). `not_started` also as a run's first
  // report, when the run's process cannot be started or confined.
  ready,
  not_started,
  // A run's reports, each a step_outcome.
  dataset_opened,
  variable_found,
  field_read,
  // The run's last report: every field's statistics are computed, and the
  // labels and the description read when asked; no payload.
  finished,
};

// A text within a message: NUL-terminated. One from the reader is taken
// only if it is printable ASCII, as every text of the library is.
template <std::size_t capacity>
struct wire_text {
  std::array<char, capacity> bytes{};

  // Copies what fits; false when the text had to be cut.
  bool assign(std::string_view text);
  // The text, if it ends in the array.
  std::optional<std::string_view> whole() const;
  // The text, if it is one line of printable ASCII that ends in the array.
  std::optional<std::string_view> printable() const;
};

// A file's name in the run's directory (NAME_MAX and its end), and a
// variable's (the netCDF library's NC_MAX_NAME and its end).
inline constexpr std::size_t file_name_capacity = 256;
inline constexpr std::size_t variable_name_capacity = 257;

// What a run reads beyond the fields, as bits of reader_request::extras.
enum class reader_extra : std::uint32_t {
  // What a figure says of each field and of the dataset: labels,
  // coordinates, the record's time, the title; read after the last field.
  labels = 1U << 0,
  // The dataset's format and each variable's shape, after the last field.
  description = 1U << 1,
};
// The bits of `extras`.
constexpr std::uint32_t bits_of(std::initializer_list<reader_extra> extras) {
  std::uint32_t bits = 0;
  for (const reader_extra extra : extras) bits |= static_cast<std::uint32_t>(extra);
  return bits;
}

// What one run reads: the request as the owner makes it, sends it and the
// run's process reads by.
struct reader_request {
  wire_text<file_name_capacity> dataset;  // in the run's working directory
  std::array<wire_text<variable_name_capacity>, field_count> variables;  // in reading order
  read_window window;
  std::uint32_t extras;  // reader_extra bits

  bool asks_for(reader_extra extra) const {
    return (extras & static_cast<std::uint32_t>(extra)) != 0;
  }
};

struct reader_ready_message {
  // The library's texts for a run whose reader dies during a step: for an
  // HDF5-based dataset, and for any other.
  wire_text<128> hdf5_death;
  wire_text<128> other_death;
  // Each run's bounds: its process's CPU time, and the time its owner
  // waits for its reports.
  std::int64_t cpu_seconds;
  std::int64_t wall_seconds;
};

struct reader_not_started_message {
  std::int32_t error_number;
  wire_text<32> what;  // "start the reader", "confine the reader", ...
};

// The step of a run that a report ends, as the failure lines name it.
enum class dataset_step { open, lookup, read };

struct step_outcome {
  std::int32_t status;      // the library's status, NC_NOERR (0) on success
  std::int32_t dataset_id;  // the open dataset's identifier
  wire_text<256> text;      // the library's text of a failure's status
};

// The reports of one run, in the only order they may come: the open, the
// look-up and the read of each field in reading order, then `finished`.
// A `not_started` may come in place of the first.
struct run_report {
  reader_message type;
  dataset_step step;  // the step the report ends (`finished`: after the last read)
};
inline constexpr std::size_t run_report_count = 2 + 2 * field_count;
inline constexpr std::array<run_report, run_report_count> run_conversation = [] {
  std::array<run_report, run_report_count> reports{};
  std::size_t k = 0;
  reports[k++] = {reader_message::dataset_opened, dataset_step::open};
  for (std::size_t field = 0; field < field_count; ++field) {
    reports[k++] = {reader_message::variable_found, dataset_step::lookup};
    reports[k++] = {reader_message::field_read, dataset_step::read};
  }
  reports[k] = {reader_message::finished, dataset_step::read};
  return reports;
}();

// The memory a run's process fills, shared with the owner. Texts are
// NUL-terminated and empty where the dataset has none. They come from the
// reader, so their user treats them as untrusted: texts as any bytes,
// numbers as any values.
//
// A horizontal axis of the field: the coordinate variable of its dimension
// (the one-dimensional variable named as the dimension), its attributes that
// tell what it is, and its values at the places the run reads.
struct axis_coordinate {
  static constexpr std::size_t text_capacity = 64;
  std::int32_t found;  // 0 where the dimension has no coordinate variable
  char units[text_capacity];
  char standard_name[text_capacity];
  char axis[text_capacity];
  std::array<double, nx> values;  // the first nx (along x) or ny (along y)
};
// The time of the record read: the record dimension's coordinate variable.
struct record_time {
  static constexpr std::size_t text_capacity = 128;
  std::int32_t found;  // 0 where there is none
  double value;        // at the first record
  char units[text_capacity];
  char calendar[text_capacity];
};
struct field_labels {
  static constexpr std::size_t capacity = 256;
  char long_name[capacity];
  char units[capacity];
  axis_coordinate x;
  axis_coordinate y;
  record_time time;
};

// What a dataset is, as a batch's summary shows it: its format and the
// shape of each field's variable.
enum class dataset_format : std::int32_t {
  unknown,
  classic,
  offset64,               // 64-bit offset
  cdf5,                   // 64-bit data
  netcdf4,                // HDF5-based
  netcdf4_classic_model,  // HDF5-based, the classic data model
};
struct variable_shape {
  std::int32_t rank;                     // 0 where it was not found
  std::array<std::uint64_t, 3> lengths;  // the dimensions, slowest first
};
struct dataset_description {
  dataset_format format;
  std::array<variable_shape, field_count> shapes;
};

struct reader_memory {
  std::array<field_grid, field_count> fields;
  std::array<field_stats, field_count> statistics;
  std::array<field_labels, field_count> labels;
  char dataset_title[field_labels::capacity];  // the dataset's "title"
  dataset_description description;
};

template <std::size_t capacity>
bool wire_text<capacity>::assign(std::string_view text) {
  bytes.fill('\0');
  text.copy(bytes.data(), std::min(text.size(), capacity - 1));
  return text.size() < capacity;
}

template <std::size_t capacity>
std::optional<std::string_view> wire_text<capacity>::whole() const {
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  if (end == bytes.end()) return std::nullopt;
  return std::string_view(bytes.data(), static_cast<std::size_t>(end - bytes.begin()));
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
