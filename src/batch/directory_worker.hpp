// A worker process of the batch, and what passes between the batch and it
// (as messages, see common/messages.hpp). The batch sends run_directory, a
// directory's place in the list and then its name; the worker answers a
// successful run with directory_succeeded and its statistics. A failed run
// ends the worker: its exit status is the run's, and its standard error (a
// pipe of its own) holds the line.
#pragma once

#include <cstdint>

#include "reader/field_reader.hpp"
#include "run/field_table.hpp"

namespace sohc::batch {

// The payload of run_directory: this, then the directory's name.
struct directory_job {
  std::uint32_t index;
};

// The payload of directory_succeeded.
struct directory_result {
  std::uint32_t index;
  run_statistics statistics;
  bool described;  // whether the reader got to the dataset's description
  dataset_description description;
};

// The worker's ends of its pipes, the directory the batch started in
// (every directory name is taken relative to it), and what it does in each.
struct worker_channels {
  int commands;
  int results;
  int start_directory;
  bool draw_figures;  // after a successful run, sohc_quicklook's figure too
  int file_rules;     // what the worker's reader may read, or -1
};

// The name that begins the worker's own lines (a directory it cannot enter).
inline constexpr const char* batch_program = "sohc_batch";

// The worker's life: one reader for all its runs; takes jobs until the
// command pipe ends, runs the sequence in each directory (and, when asked,
// draws its figure from the fields just read, as sohc_quicklook draws it,
// ending like it on a failure). Returns when there is no more work; its
// standard error must already be its own.
void serve_directories(const worker_channels& channels);

}  // namespace sohc::batch
