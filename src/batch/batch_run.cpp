#include "batch/batch_run.hpp"

#include <unistd.h>

#include "batch/directory_worker.hpp"
#include "batch/progress_display.hpp"
#include "batch/summary_table.hpp"
#include "batch/worker_pool.hpp"
#include "output/output_file.hpp"
#include "reader/file_rules.hpp"
#include "run/field_table.hpp"

namespace sohc::batch {
namespace {

// Writes the summary's rows in the list's order as soon as every earlier
// directory has ended, so a batch that is stopped leaves a whole prefix.
class ordered_summary {
 public:
  ordered_summary(const batch_request& request) : request_(request) {
    if (!request.summary_path) return;
    file_.emplace(*request.summary_path == "-"
                      ? output_file::standard_output(batch_program)
                      : output_file::create(request.summary_path->c_str(), batch_program));
    file_->write(summary_header());
    waiting_.resize(request.directories.size());
  }

  void add(std::size_t index, directory_outcome&& outcome) {
    if (!file_) return;
    waiting_[index] = std::move(outcome);
    while (next_ < waiting_.size() && waiting_[next_]) {
      file_->write(summary_rows(request_.directories[next_], *waiting_[next_]));
      waiting_[next_].reset();
      ++next_;
    }
  }

  void close() {
    if (file_) file_->close();
  }

 private:
  const batch_request& request_;
  std::optional<output_file> file_;
  std::vector<std::optional<directory_outcome>> waiting_;
  std::size_t next_ = 0;
};

std::vector<std::string> dataset_paths(const std::vector<std::string>& directories) {
  std::vector<std::string> paths;
  paths.reserve(directories.size());
  for (const std::string& directory : directories) {
    paths.push_back(directory + '/' + dataset_file_name);
  }
  return paths;
}

}  // namespace

exit_status run_batch(const batch_request& request) {
  // Every reader of the batch may read the datasets of the list, and no
  // other file.
  const file_rules rules = file_rules::for_files(dataset_paths(request.directories));
  ordered_summary summary(request);
  progress_display progress(STDERR_FILENO, request.directories.size());
  run_directories(
      request.directories,
      {.workers = request.jobs,
       .timeout = request.timeout,
       .draw_figures = request.draw_figures,
       .file_rules = rules.get()},
      [&](std::size_t index, directory_outcome&& outcome) {
        progress.count(!outcome.succeeded());
        summary.add(index, std::move(outcome));
      },
      [&] { progress.refresh(); });
  summary.close();
  progress.finish();
  return progress.failed() == 0 ? exit_status::success : exit_status::some_directories_failed;
}

}  // namespace sohc::batch
