#include "batch/batch_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>

#include "batch/descriptor_budget.hpp"
#include "batch/directory_worker.hpp"
#include "batch/progress_display.hpp"
#include "batch/resumption.hpp"
#include "batch/standard_streams.hpp"
#include "batch/stop_signals.hpp"
#include "batch/summary_file.hpp"
#include "batch/summary_lock.hpp"
#include "batch/summary_table.hpp"
#include "batch/worker_pool.hpp"
#include "common/diagnostic.hpp"
#include "common/shown_text.hpp"
#include "fields/field_notes_text.hpp"
#include "quicklook/archive_figure.hpp"
#include "quicklook/quicklook_run.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::batch {
namespace {

// How many of the directories a stopped batch did not run its last line
// names.
constexpr std::size_t not_run_named = 3;

// The summary, written beside its file and put in its place only whole (an
// interrupted batch never leaves a torn one): its rows in the list's order,
// each directory's as soon as every earlier one is settled (run, or kept
// from an earlier summary), so that the file beside grows as the batch
// goes; at the end, the rows of every directory that ended after one that
// did not.
//
// A summary for standard output goes to the batch's standard streams, where
// its bytes wait for as long as the stream takes none; whether it arrived
// whole is known when the streams finish.
class summary_writer {
 public:
  summary_writer(const batch_request& request, std::map<std::size_t, std::string>&& kept_rows,
                 standard_streams& streams)
      : request_(request), streams_(streams) {
    if (!request.summary_path) return;
    if (*request.summary_path != standard_output_name) file_.emplace(*request.summary_path);
    write(summary_header_row);
    waiting_.resize(request.directories.size());
    for (auto& [index, rows] : kept_rows) waiting_[index] = std::move(rows);
    write_settled();
  }

  void add(std::size_t index, const directory_outcome& outcome) {
    if (!request_.summary_path) return;
    waiting_[index] =
        summary_rows(request_.directories[index], outcome, request_.reading, request_.origin);
    write_settled();
  }

  // Writes what is left (the rows of directories that ended after one that
  // did not) and puts a summary file in its place.
  void finish() {
    if (!request_.summary_path) return;
    for (; next_ < waiting_.size(); ++next_) {
      if (waiting_[next_]) write(*waiting_[next_]);
    }
    if (file_) file_->put_in_place();
  }

 private:
  void write(std::string_view bytes) {
    if (file_) {
      file_->write(bytes);
    } else {
      streams_.put(std::string(bytes));
    }
  }

  void write_settled() {
    while (next_ < waiting_.size() && waiting_[next_]) {
      write(*waiting_[next_]);
      waiting_[next_].reset();
      ++next_;
    }
  }

  const batch_request& request_;
  standard_streams& streams_;
  std::optional<summary_file> file_;
  std::vector<std::optional<std::string>> waiting_;
  std::size_t next_ = 0;
};

// "sohc_batch: 2003-05: status 3: ncopen: ...", as the summary has it.
std::string failure_line(const std::string& directory, const directory_outcome& outcome) {
  std::string line = std::string(batch_program) + ": " + shown_text(directory) + ": ";
  const std::string status = status_text(outcome);
  line += outcome.how == directory_outcome::ending::exited ? "status " + status : status;
  if (!outcome.diagnostic.empty()) line += ": " + shown_text(outcome.diagnostic);
  return line;
}

// "sohc_batch: 2003-05: ohc holds NaN, holds its _FillValue": a line for
// each field of a successful run that holds what its reader may not expect.
std::vector<std::string> warning_lines(const std::string& directory,
                                       const directory_outcome& outcome) {
  std::vector<std::string> lines;
  if (!outcome.succeeded()) return lines;
  for (std::size_t k = 0; k < field_count; ++k) {
    // Of a series, one line a field for what any of its records holds.
    std::uint32_t notes = 0;
    for (const auto& record : outcome.records) notes |= record.readings[k].notes;
    std::string line =
        notes_warning(batch_program, shown_text(directory), {.field = k, .notes = notes});
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// The archive's figure beside its summary, as sohc_quicklook --summary
// draws it.
void draw_summary_figure(const std::string& summary_path) {
  const std::string figure_path = quicklook::archive_figure_name(summary_path);
  quicklook::draw_archive_figure({.summary = summary_path, .figure = figure_path},
                                 *quicklook::format_of(figure_path), quicklook::default_scale);
}

// The runs at once: as many as asked for (and as there are directories to
// run), fewer when the limit of open files cannot serve them, which is
// said before any run starts.
std::size_t runs_at_once(std::size_t asked, std::size_t directories, progress_display& progress) {
  const std::size_t wanted = std::min(asked, directories);
  if (wanted == 0) return asked;
  const run_budget budget = fit_runs_to_descriptors(wanted);
  const std::string limit = "the limit of " + std::to_string(budget.limit) + " open files";
  if (budget.runs == 0) {
    end_with(exit_status::output_failure,
             std::string(batch_program) + ": cannot run: " + limit + " (ulimit -n) is too low");
  }
  if (budget.runs < wanted) {
    const std::string runs = std::to_string(budget.runs);
    progress.tell(std::string(batch_program) + ": " + limit + " (ulimit -n) serves " + runs +
                  " runs at once: running " + runs + ", not " + std::to_string(wanted));
  }
  return budget.runs;
}

// A stopped batch accounts for every directory of its part of the list:
// each that did not run gets its rows, marked as not run; the first few
// are named.
std::vector<std::string> account_for_not_run(const batch_request& request,
                                             const std::vector<std::size_t>& order,
                                             const std::vector<bool>& ended,
                                             summary_writer& summary) {
  std::vector<std::string> first_named;
  for (const std::size_t index : order) {
    if (ended[index]) continue;
    summary.add(index, not_run_outcome());
    if (first_named.size() < not_run_named)
      first_named.push_back(shown_text(request.directories[index]));
  }
  return first_named;
}

exit_status status_of(std::optional<int> stopped_by, std::size_t failed) {
  if (stopped_by) return *stopped_by == SIGINT ? exit_status::interrupted : exit_status::terminated;
  return failed == 0 ? exit_status::success : exit_status::some_directories_failed;
}

}  // namespace

exit_status run_batch(const batch_request& request) {
  // Everything the batch writes on its standard output and error.
  standard_streams streams;
  // Before the summary is read or anything is written beside it, until the
  // batch ends.
  const std::optional<summary_lock> lock = lock_summary(request.summary_path);
  // Until the summary to resume from is read, a SIGINT or SIGTERM ends the
  // batch with nothing of it written; from then on it stops the batch: the
  // runs under way end, and the summary keeps every directory that ended.
  kept_rows kept = rows_to_keep(request);
  std::vector<std::size_t> order;
  for (std::size_t index = 0; index < request.directories.size(); ++index) {
    if (!kept.rows.contains(index)) order.push_back(index);
  }
  progress_display progress(streams, order.size(), kept.rows.size());
  for (const std::string& line : kept.run_again) progress.tell(line);
  const std::size_t workers = runs_at_once(request.jobs, order.size(), progress);
  summary_writer summary(request, std::move(kept.rows), streams);
  std::vector<bool> ended(request.directories.size());
  const std::optional<int> stopped_by = run_directories(
      request.directories, order,
      {.workers = workers,
       .jobs = jobs_a_worker_takes(request.reading, request.figures),
       .timeout = request.timeout,
       .worker =
           [&] {
             serve_directories({.reading = request.reading,
                                .outputs = request.outputs,
                                .outputs_directory = request.outputs_directory,
                                .figures = request.figures});
           },
       .dataset = request.reading.dataset,
       .stop = request.stop,
       .streams = &streams},
      [&](std::size_t index, directory_outcome&& outcome) {
        ended[index] = true;
        progress.count(outcome.succeeded() ? run_result::succeeded : run_result::failed);
        if (!outcome.succeeded()) progress.tell(failure_line(request.directories[index], outcome));
        for (const std::string& line : warning_lines(request.directories[index], outcome)) {
          progress.tell(line);
        }
        summary.add(index, outcome);
      },
      [&] { progress.refresh(); });
  const std::vector<std::string> not_run = account_for_not_run(request, order, ended, summary);
  summary.finish();
  progress.finish(stopped_by, not_run);
  if (const std::size_t lost = streams.finish(
          stopped_by ? summary_wait::grace_only : summary_wait::while_taken, request.stop);
      lost > 0) {
    streams.tell(std::string(batch_program) +
                 ": cannot write \"standard output\": its reader took no more (" +
                 std::to_string(lost) + " bytes of the summary not written)\n");
    return exit_status::output_failure;
  }
  if (request.figures == figure_drawing::after_each_run && !stopped_by && request.summary_path &&
      *request.summary_path != standard_output_name) {
    draw_summary_figure(*request.summary_path);
  }
  return status_of(stopped_by, progress.failed());
}

}  // namespace sohc::batch
