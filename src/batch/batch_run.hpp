// One batch: every directory run as sohc_stats would run there, the
// progress shown, the summary written, the batch's exit status returned.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/directory_worker.hpp"
#include "batch/summary_table.hpp"
#include "common/exit_status.hpp"
#include "fields/reading_choice.hpp"
#include "run_sequence/run_sequence.hpp"

namespace sohc::batch {

class stop_signals;

// What a batch makes of the summary an earlier batch left at its summary's
// name: nothing, or the place to go on from.
enum class earlier_summary { ignored, resumed };

struct batch_request {
  std::vector<std::string> directories;  // the part of the list to run
  // The list and the part of it, as every row of the summary records them;
  // a summary resumed from must record the same.
  summary_origin origin;
  // What is read in each entry, what its run writes and where: beside the
  // dataset, or under outputs_directory.
  reading_choice reading = default_reading();
  run_outputs outputs = run_outputs::statistics_and_dumps;
  std::optional<std::string> outputs_directory;
  std::size_t jobs = 1;
  std::chrono::duration<double> timeout{300};
  std::optional<std::string> summary_path;  // "-": standard output
  // Each successful directory's figure too, and the archive's beside the
  // summary.
  figure_drawing figures = figure_drawing::none;
  // Whether to keep from the summary at summary_path the directories it
  // shows run to success on the dataset that is there now, and run only the
  // others.
  earlier_summary earlier = earlier_summary::ignored;
  // The signals that stop the batch, held since its start (the caller's).
  const stop_signals* stop = nullptr;
};

// Success when every directory succeeded, some_directories_failed when
// any failed; interrupted or terminated when SIGINT or SIGTERM stopped the
// batch. A summary file that cannot be created or written, or that another
// batch is writing (summary_lock.hpp), ends the process (status 2), and so
// do runs at once that the limit of open files cannot serve even one of; an earlier summary that
// cannot be read, or is of another list or share, throws usage_error.
exit_status run_batch(const batch_request& request);

}  // namespace sohc::batch
