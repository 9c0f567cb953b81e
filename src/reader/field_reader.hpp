// The dataset is opened and read in a process of its own, never in the
// process that writes the outputs: the netCDF and HDF5 libraries read
// untrusted files, and a crash or a hostile file there must not take the
// run down or reach anything but its own fields. The reader program
// (src/reader_process) loads the libraries once and reads each run's
// dataset in a new process of the run's own, confined to that dataset,
// which fills the memory shared with the owner and reports each step as it
// ends, so that the owner can write one field's dump while the next is read
// (reader_protocol.hpp).
//
// A field_reader is an object its caller owns: sohc_stats and
// sohc_quicklook make one for their run, a batch worker one for its whole
// life. It owns the reader program's process, the channel to it, the
// run's report socket and the shared memory; all of them end with it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "common/child_process.hpp"
#include "common/descriptor.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/running_clock.hpp"
#include "common/shared_segment.hpp"
#include "reader/dataset_failure.hpp"
#include "reader/reader_launcher.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// What a dataset failure's line says: exactly sohc_stats's, or, where the
// user named the variables, also which variable and file a look-up failed
// on.
enum class failure_lines { as_sohc_stats, naming_variables };

// How a run's failure ends: the process ends with its line and status, as
// sohc_stats's does; or the call that met it throws run_failure with them,
// so that the owner goes on with another run (a batch worker, after a
// directory whose dataset is missing or damaged). The reader is kept where
// the failure was the dataset's, as its run reported it, and ended where
// the reader itself failed.
enum class failure_ending { end_the_process, throw_to_the_owner };

struct run_failure {
  exit_status status;
  std::string line;
  // The step of the run's dataset that failed, where one did.
  std::optional<dataset_step> step;
};

struct reader_settings {
  // Begins the line when no reader can be started.
  const char* program;
  failure_lines lines = failure_lines::as_sohc_stats;
  // The points a field of a run may hold: a window's, or at most
  // largest_field_points for a box.
  std::size_t field_capacity = grid_points;
  expected_runs runs = expected_runs::one;
  failure_ending failures = failure_ending::end_the_process;
  // What starts the reader.
  reader_launcher launch = start_reader_program;
};

class field_reader {
 public:
  // Makes the shared memory; the reader starts with the first run. Ends
  // the process with the dataset failure status if the memory cannot be
  // made.
  explicit field_reader(reader_settings settings);
  field_reader(const field_reader&) = delete;
  field_reader& operator=(const field_reader&) = delete;
  // Ends the reader and every run of it.
  ~field_reader();

  // One run, reading as `request` says in the working directory, or in the
  // directory `data_directory` (an O_PATH descriptor, the caller's; it need
  // only last the call) where the outputs go elsewhere. start_run hands it
  // to the reader (started now, or the one of the owner's last run). The
  // awaits follow in order: each returns once its step has succeeded; a
  // failure ends the process with its line and status 3, as does a reader
  // that does not report the step within the run's time.
  void start_run(const reader_request& request);
  void start_run(const reader_request& request, int data_directory);
  void await_open();
  // The next field, in order, is in memory().fields.
  void await_next_field();
  // Every field's statistics are in memory().statistics (computed here if
  // the run's reader ended before it had them); then the labels and the
  // description, when asked and the reader got to them.
  void finish();
  // Whether a report of the run, or its end, is waiting: the next await
  // (or finish()) would not wait for it.
  bool finish_waiting() const;
  // After finish() of a run of a series (record_series::many): the same
  // run reads `record` of every field, its files still open; the awaits
  // follow again as for a run's first record, and fail as they do.
  void next_record(std::uint64_t record);
  // The last run's request, as it was sent.
  const reader_request& request() const { return request_; }
  // Whether the last run's labels are there: all of them, or (`extra`
  // units_and_time) the units and the record's time.
  bool labels_read(reader_extra extra = reader_extra::labels) const {
    return finished_ && (request_.asks_for(reader_extra::labels) || request_.asks_for(extra));
  }
  // The last run's notes of each field (field_note bits), when they were
  // asked for and the reader got to them.
  std::optional<std::array<std::uint32_t, field_count>> notes() const;
  // The last run's dataset, when it was asked for and the reader got to it.
  std::optional<dataset_description> description() const;

  // What the last run read: each field's values and grid, and the
  // coordinates of its columns and rows (when its labels were read).
  std::span<const float> values(std::size_t field) const;
  grid_extent extent(std::size_t field) const { return extents_.at(field); }
  std::span<const double> column_coordinates(std::size_t field) const;
  std::span<const double> row_coordinates(std::size_t field) const;
  // A curvilinear field's image's pixels (placed_image), as many as its
  // labels say within the room for them; untrusted, as the labels are.
  std::span<const std::int32_t> image_pixels(std::size_t field) const;
  // Everything else the run's reader wrote, as it wrote it: its texts and
  // numbers are untrusted.
  const reader_memory& memory() const { return memory_.as<reader_memory>(); }

  // Ends the process as a run ends when its reader dies during `step`:
  // the step's line with "NetCDF: HDF error" for an HDF5-based dataset and
  // "NetCDF: Unknown file format" for any other, status 3.
  [[noreturn]] void report_reader_death(dataset_step step);

 private:
  reader_memory& shared() { return memory_.as<reader_memory>(); }
  const std::byte* shared_bytes(std::size_t offset) const {
    return static_cast<const std::byte*>(memory_.data()) + offset;
  }
  bool take_extent(std::size_t field);
  std::string file_named(std::int32_t field) const;
  bool reader_is_spent() const;
  void start_reader();
  bool send_run(int data_directory);
  void end_reader();
  void await_ready();
  running_deadline deadline() { return {.clock = &clock_, .at = deadline_}; }
  received_message& await_report();
  void await_step();
  // Whether the reader is kept after a failure, where it is not the
  // process that ends.
  enum class reader_after { kept, ended };
  [[noreturn]] void fail(exit_status status, const std::string& line, reader_after after,
                         std::optional<dataset_step> step = std::nullopt);
  [[noreturn]] void fail_to_start(const std::string& what, int error_number);
  // As the reader said it could not start or be confined.
  [[noreturn]] void fail_to_start(const reader_not_started_message& not_started);

  reader_settings settings_;
  shared_segment memory_;
  std::optional<child_process> reader_;
  descriptor channel_;  // to the reader program
  descriptor reports_;  // this run's reports come in here (its socket)
  // From the reader's readiness report.
  std::optional<reader_ready_message> ready_;
  std::string hdf5_death_text_;
  std::string other_death_text_;
  // This run.
  reader_request request_{};
  // The run's bound is on its running time: a stop of this process (and,
  // with it, of its reader, in its process group) does not count.
  running_clock clock_;
  running_clock::time_point started_;
  running_clock::time_point deadline_;
  std::size_t next_report_ = 0;                     // in run_conversation
  std::array<grid_extent, field_count> extents_{};  // as checked when each field was read
  received_message report_;
  int dataset_id_ = 0;
  bool finished_ = false;  // the reader reported the last run whole
};

}  // namespace sohc
