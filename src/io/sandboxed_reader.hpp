// The dataset is opened and read in a child process, never in the process
// that writes the outputs: the netCDF and HDF5 libraries read untrusted
// files, and a crash or a hostile file there must not take the run down or
// reach anything but the fields. The child runs confined (see
// reader_confinement.hpp), reads each field into memory shared with the
// parent and reports the outcome of each step through a pipe as it happens,
// so the parent can write one field's dump while the child reads the next.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>

#include "common/grid.hpp"
#include "io/dataset_failure.hpp"
#include "io/dataset_reader.hpp"

namespace sohc {

// A field's text attributes "long_name" and "units", for a figure's title:
// NUL-terminated, empty where the variable has none. They come from the
// reader, so their user treats them as untrusted text.
struct field_labels {
  static constexpr std::size_t capacity = 256;
  char long_name[capacity];
  char units[capacity];
};

// One field to read: its variable's name and the buffer it lands in, and
// optionally where its labels go and where its statistics go; all must lie
// in memory from map_shared_zeroed. Without labels no attribute is read.
// The statistics are computed by the reader right after the field's read,
// while its user writes out what came before; they are there (computed
// here if the reader could not) once finish() returns.
struct field_request {
  const char* variable_name;
  field_grid* grid;
  field_labels* labels = nullptr;
  field_stats* statistics = nullptr;
};

// Zero-filled memory for one T, shared with every process forked after;
// it lives as long as the process. Ends the process on failure.
void* map_shared_zeroed(std::size_t size);
template <class T>
T& map_shared_zeroed() {
  return *static_cast<T*>(map_shared_zeroed(sizeof(T)));
}

// From now on, a reader that has read every field stays, in this process,
// for the next run's reader with the same dataset name, window and fields
// (which must then be the same objects): that run's reader is the same
// process, moved to the working directory of the new run, and pays no new
// start. Any failure ends the run and the process, and the reader with it,
// so a reader is only ever kept after a wholly successful read. One reader
// is kept at a time; a run of other fields meanwhile gets a reader that
// ends with it. For processes that make one run after another (the batch's
// workers).
void keep_readers_between_runs();

class sandboxed_reader {
 public:
  // Starts the reader on the dataset at `path`: it opens it and then reads
  // every field of `fields` in order, stopping at the first failure.
  // `path` and `fields` must outlive the reader.
  sandboxed_reader(const char* path, const read_window& window,
                   std::span<const field_request> fields);
  ~sandboxed_reader();
  sandboxed_reader(const sandboxed_reader&) = delete;
  sandboxed_reader& operator=(const sandboxed_reader&) = delete;

  // Waits for the open's outcome; a failure ends the process with its line.
  void await_open();
  // Waits until the next field, in order, is read into its buffer; a
  // failure ends the process with its line.
  void await_next_field();
  // Waits for the reader's last report: every field's statistics are
  // there. The reader then ends (or, when readers are kept, waits for the
  // next run).
  void finish();

 private:
  struct report;
  bool next_report(report& into, int expected);
  bool take_kept_reader(std::span<const field_request> fields);
  void start_reader(const read_window& window, std::span<const field_request> fields);
  [[noreturn]] void reader_ended(dataset_step step_under_way);

  const char* path_;
  pid_t child_ = -1;
  int reports_ = -1;
  int commands_ = -1;  // only for a reader that may be kept
  std::span<const field_request> fields_;
  int dataset_id_ = 0;
};

}  // namespace sohc
