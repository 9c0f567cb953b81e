#include "batch/directory_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "batch/dataset_stamp.hpp"
#include "batch/entry_location.hpp"
#include "batch/output_place.hpp"
#include "batch/worker_messages.hpp"
#include "cf/cf_time.hpp"
#include "common/descriptor.hpp"
#include "common/diagnostic.hpp"
#include "common/messages.hpp"
#include "quicklook/quicklook_run.hpp"
#include "run_sequence/run_sequence.hpp"

namespace sohc::batch {
namespace {

// Where an entry's run reads and what it writes in the working directory.
struct entry_run {
  descriptor data_directory;  // O_PATH
  std::string dataset;
  run_outputs outputs;
};

[[noreturn]] void fail_to_enter(const entry_location& location, int error_number) {
  throw run_failure{
      .status = exit_status::output_failure,
      .line = cannot_line(batch_program, "enter " + quoted(location.directory), error_number),
      .step = std::nullopt};
}

// Opens the directory the entry's run reads in. A directory that cannot be
// entered is a run's failure, as sohc_stats's would be there: the worker
// goes on with the next.
entry_run open_entry(const std::string& entry, entry_kind kind, const worker_settings& settings) {
  const entry_location location = location_as(kind, entry, settings.reading.dataset);
  descriptor directory(::openat(worker_start_directory_descriptor, location.directory.c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) fail_to_enter(location, errno);
  entry_run run{.data_directory = std::move(directory),
                .dataset = location.dataset,
                .outputs = settings.outputs};
  // Without an outputs directory nothing is written beside a dataset file.
  if (!settings.outputs_directory && location.kind == entry_kind::dataset_file) {
    run.outputs = run_outputs::none;
  }
  return run;
}

// Enters the directory the entry's outputs go in.
void enter_outputs(const entry_run& run, const std::string& entry, entry_kind kind,
                   const worker_settings& settings) {
  if (settings.outputs_directory) {
    enter_output_place(worker_start_directory_descriptor, *settings.outputs_directory,
                       output_place_of(entry));
    return;
  }
  if (::fchdir(run.data_directory.get()) != 0) {
    const int error_number = errno;
    fail_to_enter(location_as(kind, entry, settings.reading.dataset), error_number);
  }
}

entry_run enter(const std::string& entry, entry_kind kind, const worker_settings& settings) {
  entry_run run = open_entry(entry, kind, settings);
  enter_outputs(run, entry, kind, settings);
  return run;
}

// The run's dataset named in its request.
void name_dataset(reader_request& request, const entry_run& run, const std::string& entry) {
  if (!request.dataset.assign(run.dataset)) {
    throw run_failure{.status = exit_status::output_failure,
                      .line = cannot_line(batch_program, "read " + quoted(entry), ENAMETOOLONG),
                      .step = std::nullopt};
  }
}

// The record's date in ISO 8601, where the reader read a time the CF
// conventions tell.
void assign_date(const record_time& time, wire_text<32>& date) {
  if (time.found == 0) return;
  auto text = cf_date(time.value, time.units.up_to_end(), time.calendar.up_to_end());
  if (!text) return;
  std::replace(text->begin(), text->end(), ' ', 'T');
  date.assign(*text);
}

// What the run read of each field beyond its statistics, where the reader
// got to it.
std::array<field_reading, field_count> readings_of(const field_reader& reader) {
  std::array<field_reading, field_count> readings{};
  const auto notes = reader.notes();
  for (std::size_t k = 0; k < field_count; ++k) {
    field_reading& reading = readings[k];
    reading.extent = reader.extent(k);
    reading.notes = notes ? (*notes)[k] : 0;
    if (!reader.labels_read(reader_extra::units_and_time)) continue;
    const field_labels& labels = reader.memory().labels[k];
    reading.units.assign(labels.units.up_to_end());
    assign_date(labels.time, reading.date);
    if (labels.level.found != 0) {
      reading.level_value = labels.level.value;
      reading.level_units.assign(labels.level.units.up_to_end());
    }
  }
  return readings;
}

// A run that failed, told to the batch as its worker's end would tell it:
// the status and the line.
bool send_failure(std::uint32_t index, const run_failure& failure,
                  const begun_stamp& dataset = {}) {
  const directory_failure head{
      .index = index, .status = code_of(failure.status), .dataset = dataset};
  std::string payload(reinterpret_cast<const char*>(&head), sizeof head);
  payload += failure.line;
  return send_message(worker_results_descriptor, worker_message::directory_failed,
                      std::as_bytes(std::span(payload.data(), payload.size())));
}

// What the run read of the record just read, as the batch is told it.
directory_result result_of(const field_reader& reader, std::uint32_t index, std::uint64_t record) {
  const reader_memory& memory = reader.memory();
  directory_result result{.index = index,
                          .record = record,
                          .statistics = memory.statistics,
                          .readings = readings_of(reader),
                          .description = reader.description(),
                          .stamps = memory.stamps,
                          .stamp_count = memory.stamp_count,
                          .weighted = std::nullopt,
                          .dataset = {}};
  if (reader.request().weighting == point_weighting::area) result.weighted = memory.weighted;
  return result;
}

// A job as the batch gave it; with its run, once begun.
struct taken_job {
  directory_job job;
  std::string directory;
  std::optional<entry_run> run;
  begun_stamp stamp;  // the dataset's, as the run began
};

// The batch's next job; none when the batch has no more work.
std::optional<taken_job> receive_job() {
  received_message message;
  if (!receive_message(worker_jobs_descriptor, message) ||
      !message.is(worker_message::run_directory)) {
    return std::nullopt;
  }
  const auto job = message.head<directory_job>();
  if (!job) return std::nullopt;
  return taken_job{
      .job = *job, .directory = std::string(message.text(sizeof *job)), .run = {}, .stamp = {}};
}

// Whether the batch has given the next job already.
bool job_waiting() {
  pollfd watched{worker_jobs_descriptor, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

// The worker's life where it takes one job at a time: each directory's
// run from its start to its outputs, a series' records one after another,
// the figure after the run.
void serve_one_at_a_time(field_reader& reader, reader_request& request,
                         const worker_settings& settings) {
  for (std::optional<taken_job> taken = receive_job(); taken; taken = receive_job()) {
    const directory_job* const job = &taken->job;
    const std::string& directory = taken->directory;
    // A series' records but the last go to the batch as they are read.
    std::uint64_t last_record = 0;
    bool batch_gone = false;
    try {
      const entry_run run = enter(directory, job->kind, settings);
      const run_outputs written = run.outputs;
      name_dataset(request, run, directory);
      if (const auto& records = settings.reading.records) {
        run_series_reading_elsewhere(
            reader, request, written, run.data_directory.get(), *records,
            [&](std::uint64_t record, record_place place) {
              if (place == record_place::last) {
                last_record = record;
                return;
              }
              batch_gone =
                  batch_gone || !send_value(worker_results_descriptor, worker_message::record_read,
                                            result_of(reader, job->index, record));
            });
        if (batch_gone) return;
      } else {
        run_reading_elsewhere(reader, request, written, run.data_directory.get());
      }
      // The figure, too, fails as the run's reader failed where the reader
      // died before it had the labels; it goes with the entry's outputs.
      if (settings.figures == figure_drawing::after_each_run && written != run_outputs::none) {
        quicklook::draw_quicklook(reader, quicklook::default_figure_name,
                                  quicklook::figure_format::png, quicklook::default_scale);
      }
    } catch (const run_failure& failure) {
      if (!send_failure(job->index, failure)) return;
      continue;
    }
    // A batch that is gone wants nothing more.
    if (!send_value(worker_results_descriptor, worker_message::directory_succeeded,
                    result_of(reader, job->index, last_record))) {
      return;
    }
  }
}

// Whether the entry still names the directory its run was begun in.
bool still_where_begun(const entry_run& run, const std::string& entry, entry_kind kind,
                       const worker_settings& settings) {
  const entry_location location = location_as(kind, entry, settings.reading.dataset);
  struct stat begun {};
  struct stat now {};
  return ::fstat(run.data_directory.get(), &begun) == 0 &&
         ::fstatat(worker_start_directory_descriptor, location.directory.c_str(), &now, 0) == 0 &&
         begun.st_dev == now.st_dev && begun.st_ino == now.st_ino;
}

// The stamp of the job's dataset, taken as its run is about to begin.
begun_stamp stamp_before_run(const taken_job& taken, const worker_settings& settings) {
  const std::optional<dataset_stamp> stamp = stamp_of(
      worker_start_directory_descriptor,
      dataset_path(location_as(taken.job.kind, taken.directory, settings.reading.dataset)));
  begun_stamp begun{.state = stamp ? begun_stamp::taken::stamped : begun_stamp::taken::no_file,
                    .bytes = stamp ? stamp->bytes : 0,
                    .modified = {}};
  if (stamp) begun.modified.assign(stamp->modified);
  return begun;
}

// Begins the job's run in its turn, as a worker taking one job at a time
// does: its directory entered, its request sent.
void begin_in_turn(field_reader& reader, reader_request& request, taken_job& taken,
                   const worker_settings& settings) {
  // Taken first: a stamp of a run begun ahead is not this run's, even
  // where this one cannot begin (its directory gone since).
  taken.stamp = stamp_before_run(taken, settings);
  taken.run.reset();
  taken.run.emplace(enter(taken.directory, taken.job.kind, settings));
  name_dataset(request, *taken.run, taken.directory);
  reader.start_run(request, taken.run->data_directory.get());
}

// Begins the job's run: its directory opened, its request sent.
void begin_run(field_reader& reader, reader_request& request, taken_job& taken,
               const worker_settings& settings) {
  entry_run run = open_entry(taken.directory, taken.job.kind, settings);
  name_dataset(request, run, taken.directory);
  taken.stamp = stamp_before_run(taken, settings);
  reader.start_run(request, run.data_directory.get());
  taken.run = std::move(run);
}

// Begins the next job's run while the last one's outputs are still to be
// written. A job whose run cannot begin here is left to begin, and fail as
// it fails, in its turn, in the order every run's steps take.
void begin_ahead(field_reader& reader, reader_request& request, taken_job& next,
                 const worker_settings& settings) {
  try {
    begin_run(reader, request, next, settings);
  } catch (const run_failure&) {
    next.run.reset();
  }
}

// The worker's life where it takes one job ahead: as soon as a run has
// finished, the next directory's run begins (its last field copied out of
// the reader's memory first), and reads while this one's last dump and
// statistics are written. Every output is written as one job at a time
// writes it, the same bytes in the same order; each run is still a new
// process of the reader's, which has parsed no other dataset.
void serve_one_ahead(field_reader& reader, reader_request& request,
                     const worker_settings& settings) {
  run_handover handover;
  std::optional<taken_job> taken = receive_job();
  while (taken) {
    std::optional<taken_job> next;
    directory_result result{};
    handover.on_finished = [&] {
      result = result_of(reader, taken->job.index, 0);
      result.dataset = taken->stamp;
      if (!job_waiting()) return;
      next = receive_job();
      if (next) begin_ahead(reader, request, *next, settings);
    };
    try {
      // A run begun ahead in a directory that its entry no longer names
      // (moved or removed since) is begun again, where the entry is now.
      if (taken->run &&
          still_where_begun(*taken->run, taken->directory, taken->job.kind, settings)) {
        enter_outputs(*taken->run, taken->directory, taken->job.kind, settings);
      } else {
        begin_in_turn(reader, request, *taken, settings);
      }
      finish_run_handing_over(reader, taken->run->outputs, handover);
      // A batch that is gone wants nothing more.
      if (!send_value(worker_results_descriptor, worker_message::directory_succeeded, result)) {
        return;
      }
    } catch (const run_failure& failure) {
      if (!send_failure(taken->job.index, failure, taken->stamp)) return;
    }
    taken = next ? std::move(next) : receive_job();
  }
}

}  // namespace

jobs_given jobs_a_worker_takes(const reading_choice& reading, figure_drawing figures) {
  // A series asks the run for record after record, and a figure draws from
  // the reader's memory: those take their jobs one at a time.
  if (reading.records || figures == figure_drawing::after_each_run) {
    return jobs_given::one_at_a_time;
  }
  return jobs_given::one_ahead;
}

void serve_directories(const worker_settings& settings) {
  // One reader program for every run: each directory's dataset is read in a
  // process of its own, forked from it, with nothing new to load.
  field_reader reader({.program = run_program,
                       .lines = reads_as_sohc_stats(settings.reading)
                                    ? failure_lines::as_sohc_stats
                                    : failure_lines::naming_variables,
                       .field_capacity = field_capacity_for(settings.reading),
                       .runs = expected_runs::many,
                       .failures = failure_ending::throw_to_the_owner});
  // A figure needs every label; a summary the units and the record's time.
  reader_request request =
      request_for(settings.reading, {reader_extra::description, reader_extra::notes,
                                     settings.figures == figure_drawing::after_each_run
                                         ? reader_extra::labels
                                         : reader_extra::units_and_time});
  // A worker serves directory after directory.
  request.next = next_run::expected;
  if (jobs_a_worker_takes(settings.reading, settings.figures) == jobs_given::one_ahead) {
    serve_one_ahead(reader, request, settings);
  } else {
    serve_one_at_a_time(reader, request, settings);
  }
}

}  // namespace sohc::batch
