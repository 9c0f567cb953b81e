// A worker process of the batch: it runs entry after entry as the batch
// sends them (worker_messages.hpp), each directory as sohc_stats runs
// there, each dataset file read in place, while its runs succeed.
#pragma once

#include <optional>
#include <string>

#include "batch/worker_pool.hpp"
#include "fields/reading_choice.hpp"
#include "run_sequence/run_sequence.hpp"

namespace sohc::batch {

// Whether the worker also draws sohc_quicklook's figure of each directory.
enum class figure_drawing { none, after_each_run };

struct worker_settings {
  const reading_choice& reading;
  // What each directory entry's run writes (a dataset file entry writes
  // only where its outputs go elsewhere), and where: beside its dataset,
  // or under this directory (entry_location.hpp's output_place_of).
  run_outputs outputs;
  const std::optional<std::string>& outputs_directory;
  figure_drawing figures;
};

// The name that begins the worker's own lines (a directory it cannot enter).
inline constexpr const char* batch_program = "sohc_batch";

// How many jobs a worker takes at once: one ahead, where it begins the next
// run while the last one's outputs are written (a run of one record
// without a figure), else one at a time.
jobs_given jobs_a_worker_takes(const reading_choice& reading, figure_drawing figures);

// The worker's life: one reader for all its runs; takes jobs until the
// batch's job pipe ends, runs the sequence in each directory (and, when
// asked, draws its figure from the fields just read, as sohc_quicklook
// draws it, ending like it on a failure). Returns when there is no more
// work; its standard error must already be its own, its descriptors those
// of worker_messages.hpp.
void serve_directories(const worker_settings& settings);

}  // namespace sohc::batch
