// The one fixed sequence of a run: statistics file, dataset, the four dumps,
// the four statistics records, exit status 0. Every failure on the way ends
// the process where it happens.
#pragma once

#include "app/field_table.hpp"

namespace sohc {

// The whole sequence in the working directory. Returns after a successful
// run with each field's statistics in table order; every failure ends the
// process with its line and status. The fields' memory is mapped on the
// first call and reused by later ones: a successful read fills all of a
// field, and no field is ever dumped before its read.
run_statistics run_in_working_directory();

// The program's run: the sequence, then exit status 0.
[[noreturn]] void run_sequence();

}  // namespace sohc
