#include "run_sequence/run_sequence.hpp"

#include <array>
#include <cstdlib>
#include <optional>

#include "common/exit_status.hpp"
#include "output/field_dump_writer.hpp"
#include "output/output_file.hpp"
#include "run_sequence/statistics_phase.hpp"

namespace sohc {

reader_request run_reader_request(std::initializer_list<reader_extra> extras) {
  reader_request request{.dataset = {},
                         .fields = {},
                         .window = field_window,
                         .region = region_kind::window,
                         .box = {},
                         .level_read = level_kind::none,
                         .level = 0,
                         .refusals = refusal_texts::as_the_library_says,
                         .decoding = value_decoding::as_stored,
                         .weighting = point_weighting::none,
                         .cell_areas = {},
                         .mask = {},
                         .extras = bits_of(extras),
                         .field_capacity = grid_points,
                         .next = next_run::not_expected,
                         .series = record_series::one};
  request.dataset.assign(dataset_file_name);
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    request.fields[k].variable.assign(field_table[k].variable_name);
  }
  return request;
}

namespace {

// The last field the request reads.
std::size_t last_field_read(const std::array<field_use, field_count>& uses) {
  std::size_t last = 0;
  for (std::size_t k = 0; k < field_count; ++k) {
    if (uses[k] == field_use::read) last = k;
  }
  return last;
}

// The sequence once the reader has the run. With a handover (a batch
// worker's), the last dump is written from a copy, its blocks taking turns
// with a look at the reader's reports, so that the reader still computes
// the last statistics while it is written and its next run begins as soon
// as this one has finished.
run_statistics finish_run(field_reader& reader, run_outputs outputs,
                          run_handover* handover = nullptr) {
  // Opened (and emptied) before anything else is heard of the reader, so a
  // failed run never leaves an earlier run's records looking like this
  // one's.
  std::optional<output_file> statistics_file;
  if (outputs != run_outputs::none) {
    statistics_file.emplace(output_file::create(statistics_file_name, run_program));
  }
  reader.await_open();

  // The reader goes on to the next field while a dump is written. A field
  // the request leaves out has neither dump nor statistics line.
  const std::array<field_use, field_count> uses = field_uses_of(reader.request());
  const std::size_t last = last_field_read(uses);
  run_statistics statistics{};
  bool finished = false;
  const auto finish = [&] {
    reader.finish();
    statistics = reader.memory().statistics;
    finished = true;
    if (handover != nullptr) handover->on_finished();
  };
  // The fields whose step has been heard: every one, before the run can
  // finish (a field after the last one read still has its step).
  std::size_t heard = 0;
  const auto hear_through = [&](std::size_t k) {
    for (; heard <= k; ++heard) reader.await_next_field();
  };
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    hear_through(k);
    if (outputs != run_outputs::statistics_and_dumps || uses[k] != field_use::read) continue;
    if (k != last || handover == nullptr) {
      write_field_dump(reader.values(k), field_table[k].dump_file, run_program);
      continue;
    }
    const std::span<const float> values = reader.values(k);
    handover->last_field.assign(values.begin(), values.end());
    output_file dump = output_file::create(field_table[k].dump_file, run_program);
    append_field_dump(handover->last_field, dump, [&] {
      if (finished || !reader.finish_waiting()) return;
      hear_through(field_table.size() - 1);
      finish();
    });
    dump.close();
  }
  if (!finished) {
    hear_through(field_table.size() - 1);
    finish();
  }

  // The statistics were computed by the reader while the dumps were written.
  if (statistics_file) {
    run_statistics_phase(statistics, uses, *statistics_file);
    statistics_file->close();
  }
  return statistics;
}

// The files a series writes, open from its first record to its last.
struct series_files {
  std::optional<output_file> statistics;
  std::array<std::optional<output_file>, field_count> dumps;
};

// The record's fields, as finish_run's, into the series' files.
void write_series_record(field_reader& reader, run_outputs outputs, series_files& files) {
  reader.await_open();
  const std::array<field_use, field_count> uses = field_uses_of(reader.request());
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    reader.await_next_field();
    if (outputs != run_outputs::statistics_and_dumps || uses[k] != field_use::read) continue;
    if (!files.dumps[k]) {
      files.dumps[k].emplace(output_file::create(field_table[k].dump_file, run_program));
    }
    append_field_dump(reader.values(k), *files.dumps[k]);
  }
  reader.finish();
  if (files.statistics) run_statistics_phase(reader.memory().statistics, uses, *files.statistics);
}

// The series' last record: its range's, else the last of the first field
// read (as the run's reader describes it, and no earlier than the first).
std::uint64_t last_record_of(const field_reader& reader, record_range range) {
  if (range.last) return *range.last;
  std::uint64_t records = 0;
  if (const auto description = reader.description()) {
    for (std::size_t k = 0; k < field_count && records == 0; ++k) {
      if (reader.request().reads_field(k)) records = description->shapes[k].records();
    }
  }
  return last_of_every_record(range.first, records);
}

}  // namespace

run_statistics finish_run_handing_over(field_reader& reader, run_outputs outputs,
                                       run_handover& handover) {
  return finish_run(reader, outputs, &handover);
}

void run_series_reading_elsewhere(
    field_reader& reader, const reader_request& request, run_outputs outputs, int data_directory,
    record_range range, const std::function<void(std::uint64_t, record_place)>& on_record) {
  series_files files;
  if (outputs != run_outputs::none) {
    files.statistics.emplace(output_file::create(statistics_file_name, run_program));
  }
  // A read's failure tells the record it was reading.
  std::uint64_t record = range.first;
  std::uint64_t reading = record;
  try {
    reader.start_run(request, data_directory);
    write_series_record(reader, outputs, files);
    const std::uint64_t last = last_record_of(reader, range);
    if (last - range.first >= most_series_records) {
      throw run_failure{.status = exit_status::dataset_failure,
                        .line = "records: " + std::to_string(last + 1) +
                                " records, more than the " + std::to_string(most_series_records) +
                                " one run reads: read them in ranges (--records FIRST:LAST), "
                                "and --join their summaries",
                        .step = std::nullopt};
    }
    for (; record != last; ++record) {
      on_record(record, record_place::more_follow);
      reading = record + 1;
      reader.next_record(reading);
      write_series_record(reader, outputs, files);
    }
  } catch (run_failure& failure) {
    if (failure.step == dataset_step::read) {
      failure.line += " (record " + std::to_string(reading) + ")";
    }
    throw;
  }
  for (auto& dump : files.dumps) {
    if (dump) dump->close();
  }
  if (files.statistics) files.statistics->close();
  on_record(record, record_place::last);
}

run_statistics run_in_working_directory(field_reader& reader, const reader_request& request,
                                        run_outputs outputs) {
  // The reader starts first, as its start takes longest.
  reader.start_run(request);
  return finish_run(reader, outputs);
}

run_statistics run_reading_elsewhere(field_reader& reader, const reader_request& request,
                                     run_outputs outputs, int data_directory) {
  reader.start_run(request, data_directory);
  return finish_run(reader, outputs);
}

void run_sequence() {
  {
    field_reader reader({.program = run_program});
    run_in_working_directory(reader, run_reader_request());
  }
  std::exit(code_of(exit_status::success));
}

}  // namespace sohc
