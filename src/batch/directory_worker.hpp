// A worker process of the batch: it runs directory after directory as the
// batch sends them (worker_messages.hpp), each as sohc_stats runs there,
// while its runs succeed.
#pragma once

#include "fields/reading_choice.hpp"
#include "run_sequence/run_sequence.hpp"

namespace sohc::batch {

// Whether the worker also draws sohc_quicklook's figure of each directory.
enum class figure_drawing { none, after_each_run };

struct worker_settings {
  const reading_choice& reading;
  dump_writing dumps;
  figure_drawing figures;
};

// The name that begins the worker's own lines (a directory it cannot enter).
inline constexpr const char* batch_program = "sohc_batch";

// The worker's life: one reader for all its runs; takes jobs until the
// batch's job pipe ends, runs the sequence in each directory (and, when
// asked, draws its figure from the fields just read, as sohc_quicklook
// draws it, ending like it on a failure). Returns when there is no more
// work; its standard error must already be its own, its descriptors those
// of worker_messages.hpp.
void serve_directories(const worker_settings& settings);

}  // namespace sohc::batch
