// The one fixed sequence of a run: statistics file, dataset, the four dumps,
// the four statistics records, exit status 0. Every failure on the way ends
// the process where it happens.
#pragma once

#include <initializer_list>

#include "fields/field_table.hpp"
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

// The program's run: one reader, the sequence, then exit status 0.
[[noreturn]] void run_sequence();

}  // namespace sohc
