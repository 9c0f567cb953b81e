// The dataset is opened and read in a process of its own, never in the
// process that writes the outputs: the netCDF and HDF5 libraries read
// untrusted files, and a crash or a hostile file there must not take the
// run down or reach anything but the fields. That process runs the reader
// program (src/reader_process), which loads the libraries (no other
// process of the project does), confines itself and reads each field into
// memory shared with its owner, reporting each step as it ends, so the
// owner can write one field's dump while the reader reads the next.
//
// A field_reader is an object its caller owns: sohc_stats and
// sohc_quicklook make one for their run, a batch worker one for its whole
// life. It owns the reader process, the pipes to it and the shared memory;
// all of them end with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/child_process.hpp"
#include "common/descriptor.hpp"
#include "common/grid.hpp"
#include "common/read_window.hpp"
#include "common/shared_segment.hpp"
#include "reader/dataset_failure.hpp"

namespace sohc {

// What a figure says of a field, from the dataset: texts NUL-terminated and
// empty where the dataset has none. They come from the reader, so their
// user treats them as untrusted: texts as any bytes, numbers as any values.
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

// What the reader fills, in memory shared with it.
struct reader_memory {
  std::array<field_grid, field_count> fields;
  std::array<field_stats, field_count> statistics;
  std::array<field_labels, field_count> labels;
  char dataset_title[field_labels::capacity];  // the dataset's "title"
  dataset_description description;
};

// What a reader reads in each of its runs.
struct reader_request {
  const char* program;  // begins the line when no reader can be started
  const char* dataset;  // the dataset's name in the run's working directory
  read_window window;
  std::array<const char*, field_count> variables;  // in the order they are read
  // Also what a figure says of each field and of the dataset (labels,
  // coordinates, the record's time, the title), read after the last field.
  bool labels = false;
  // Also the dataset's description, taken after the last field.
  bool describe = false;
  // The reader stays after a successful run, for the owner's next run.
  bool kept_between_runs = false;
  // The files the reader may read (file_rules.hpp), made by the owner for
  // every dataset its runs will read; when none, each reader gets rules
  // for the dataset in the working directory it starts in.
  int file_rules = descriptor::none;
};

class field_reader {
 public:
  // Makes the shared memory; the reader process starts with the first run.
  // Ends the process with the dataset failure status if the memory cannot
  // be made.
  explicit field_reader(const reader_request& request);
  field_reader(const field_reader&) = delete;
  field_reader& operator=(const field_reader&) = delete;
  ~field_reader() = default;

  // One run, in the working directory. start_run hands the dataset to a
  // reader: a new process, or the one kept from the owner's last successful
  // run. The awaits follow in order: each returns once its step has
  // succeeded; a failure ends the process with its line and status 3.
  void start_run();
  void await_open();
  // The next field, in order, is in memory().fields.
  void await_next_field();
  // Every field's statistics are in memory().statistics (computed here if
  // the reader ended before it had them); then the labels, when asked and
  // the reader got to them.
  void finish();
  // Whether the last run's labels are there.
  bool labels_read() const { return finished_ && request_.labels; }
  // The last run's dataset, when it was asked for and the reader got to it.
  std::optional<dataset_description> description() const;

  const reader_memory& memory() const { return memory_.as<reader_memory>(); }

  // Ends the process as a run ends when its reader dies during `step`:
  // the step's line with "NetCDF: HDF error" for an HDF5-based dataset and
  // "NetCDF: Unknown file format" for any other, status 3.
  [[noreturn]] void report_reader_death(dataset_step step);

 private:
  reader_memory& shared() { return memory_.as<reader_memory>(); }
  bool move_kept_reader_here();
  bool kept_reader_is_spent() const;
  void start_reader();
  void end_reader();
  void await_ready();
  void await_step(dataset_step step);
  [[noreturn]] void fail_to_start(const char* what, int error_number) const;

  reader_request request_;
  shared_segment memory_;
  std::string program_path_;
  std::optional<child_process> child_;
  descriptor reports_;   // the reader's reports come in here
  descriptor commands_;  // and the requests and next runs go out here
  bool ready_ = false;
  // From the reader's readiness report.
  std::string hdf5_death_text_;
  std::string other_death_text_;
  long long cpu_seconds_ = 0;
  int dataset_id_ = 0;
  bool finished_ = false;  // the reader reported the last run whole
};

}  // namespace sohc
