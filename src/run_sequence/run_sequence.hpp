// The one fixed sequence of a run: statistics file, dataset, the four dumps,
// the four statistics records, exit status 0. Every failure on the way ends
// the process where it happens.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "fields/field_table.hpp"
#include "fields/reading_choice.hpp"
#include "reader/field_reader.hpp"

namespace sohc {

// What a reader of the run's fields reads: the table's variables through
// the field window, from the dataset, and `extras` besides.
reader_request run_reader_request(std::initializer_list<reader_extra> extras = {});

// What a run writes in its working directory: the statistics file and each
// field's dump (as sohc_stats does), the statistics file only, or nothing
// (its statistics go only to its caller).
enum class run_outputs { statistics_and_dumps, statistics_only, none };

// The whole sequence in the working directory, its dataset read through
// `reader` as `request` says. Returns after a successful run with each
// field's statistics in table order (the fields stay in the reader's
// memory until its next run); every failure ends the process with its line
// and status.
run_statistics run_in_working_directory(field_reader& reader, const reader_request& request,
                                        run_outputs outputs = run_outputs::statistics_and_dumps);
// The same with the dataset read in `data_directory` (an O_PATH descriptor)
// and the outputs written in the working directory.
run_statistics run_reading_elsewhere(field_reader& reader, const reader_request& request,
                                     run_outputs outputs, int data_directory);

// What a run hands over as soon as its reader has finished: the caller's
// next step (a batch worker begins its next directory's run), and the room
// for the last field, copied out of the reader's memory so that its dump
// is written while the reader's memory serves that next run.
struct run_handover {
  std::function<void()> on_finished;
  std::vector<float> last_field;
};

// The sequence of the run `reader` has started (field_reader::start_run),
// its outputs in the working directory the same bytes as
// run_reading_elsewhere's, with `handover.on_finished` called once the
// reader has finished and before the statistics records are written: while
// the last dump is written, as soon as the reader's last report is there,
// else after the last dump. From then on the reader's memory may hold its
// next run's: memory() and values() no longer tell this run.
run_statistics finish_run_handing_over(field_reader& reader, run_outputs outputs,
                                       run_handover& handover);

// Where a record of a series stands in it.
enum class record_place { more_follow, last };

// A series of records (reading_choice::records) read by one run in
// `data_directory`, its files opened once: the sequence for each record in
// turn, the statistics file holding each record's lines and each dump its
// values, record after record. `on_record` is told of each once its
// statistics are in the reader's memory, before the next is asked for. The
// records are those of `range`, up to the last of the first field's
// variable where the range has no end (one, of a variable without records).
void run_series_reading_elsewhere(
    field_reader& reader, const reader_request& request, run_outputs outputs, int data_directory,
    record_range range, const std::function<void(std::uint64_t, record_place)>& on_record);

// The program's run: one reader, the sequence, then exit status 0.
[[noreturn]] void run_sequence();

}  // namespace sohc
