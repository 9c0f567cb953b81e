#include "batch/directory_worker.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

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

// Opens the directory the entry's run reads in and enters the one its
// outputs go in. A directory that cannot be entered is a run's failure, as
// sohc_stats's would be there: the worker goes on with the next.
entry_run enter(const std::string& entry, entry_kind kind, const worker_settings& settings) {
  const int start = worker_start_directory_descriptor;
  const entry_location location = location_as(kind, entry, settings.reading.dataset);
  const auto fail = [&] {
    throw run_failure{
        .status = exit_status::output_failure,
        .line = cannot_line(batch_program, "enter " + quoted(location.directory), errno),
        .step = std::nullopt};
  };
  entry_run run{.data_directory = descriptor(
                    ::openat(start, location.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                .dataset = location.dataset,
                .outputs = settings.outputs};
  if (!run.data_directory.is_open()) fail();
  if (settings.outputs_directory) {
    enter_output_place(start, *settings.outputs_directory, output_place_of(entry));
    return run;
  }
  // Without an outputs directory nothing is written beside a dataset file.
  if (location.kind == entry_kind::dataset_file) run.outputs = run_outputs::none;
  if (::fchdir(run.data_directory.get()) != 0) fail();
  return run;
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
bool send_failure(std::uint32_t index, const run_failure& failure) {
  const directory_failure head{.index = index, .status = code_of(failure.status)};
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
                          .weighted = std::nullopt};
  if (reader.request().weighting == point_weighting::area) result.weighted = memory.weighted;
  return result;
}

}  // namespace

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
  received_message message;
  std::string directory;
  while (receive_message(worker_jobs_descriptor, message) &&
         message.is(worker_message::run_directory)) {
    const auto job = message.head<directory_job>();
    if (!job) return;
    directory.assign(message.text(sizeof *job));
    // A series' records but the last go to the batch as they are read.
    std::uint64_t last_record = 0;
    bool batch_gone = false;
    try {
      const entry_run run = enter(directory, job->kind, settings);
      const run_outputs written = run.outputs;
      if (!request.dataset.assign(run.dataset)) {
        throw run_failure{
            .status = exit_status::output_failure,
            .line = cannot_line(batch_program, "read " + quoted(directory), ENAMETOOLONG),
            .step = std::nullopt};
      }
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

}  // namespace sohc::batch
