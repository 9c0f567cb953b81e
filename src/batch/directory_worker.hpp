// A worker process of the batch, and what passes between the batch and it. The batch
// sends a job (a directory's place in the list and its name) on the
// worker's command pipe; the worker answers a successful run with one
// result on its result pipe. A failed run ends the worker: its exit status
// is the run's, and its standard error (a pipe of its own) holds the line.
#pragma once

#include <cstdint>

#include "app/run_sequence.hpp"

namespace sohc::batch {

struct job_header {
  std::uint32_t index;
  std::uint32_t name_length;  // the directory's name follows, without a NUL
};

// Small enough to be written to a pipe, and read from it, in one piece.
struct run_result {
  std::uint32_t index;
  run_statistics statistics;
};

// The worker's ends of its pipes, the directory the batch started in
// (every directory name is taken relative to it), and what it does in each.
struct worker_channels {
  int commands;
  int results;
  int start_directory;
  bool draw_figures;  // after a successful run, sohc_quicklook's figure too
};

// Exit status of a worker that cannot enter a directory: the run's outputs
// cannot be created there, as for sohc_stats.
inline constexpr int cannot_enter_status = output_failure_status;

// The worker's life: takes jobs until the command pipe ends, runs the
// sequence in each directory (and, when asked, draws its figure as
// sohc_quicklook does, ending like it on a failure). Its standard error must already be its own.
[[noreturn]] void serve_directories(const worker_channels& channels);

}  // namespace sohc::batch
