// The one fixed sequence of a run: statistics file, dataset, the four dumps,
// the four statistics records, exit status 0. Every failure on the way ends
// the process where it happens.
#pragma once

#include "reader/field_reader.hpp"
#include "run/field_table.hpp"

namespace sohc {

// What a reader of the run's fields reads: the table's variables through
// the field window, from the dataset. `program` names the reader when it
// cannot be started; `labels` adds each variable's labels (for a figure);
// `kept` keeps the reader for the owner's next run.
reader_request run_reader_request(const char* program, bool labels, bool kept);

// The whole sequence in the working directory, its dataset read through
// `reader`. Returns after a successful run with each field's statistics in
// table order (the fields stay in the reader's memory until its next run);
// every failure ends the process with its line and status.
run_statistics run_in_working_directory(field_reader& reader);

// The program's run: one reader, the sequence, then exit status 0.
[[noreturn]] void run_sequence();

}  // namespace sohc
