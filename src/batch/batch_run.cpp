#include "batch/batch_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>

#include "batch/directory_worker.hpp"
#include "batch/progress_display.hpp"
#include "batch/stop_signals.hpp"
#include "batch/summary_reading.hpp"
#include "batch/summary_table.hpp"
#include "batch/worker_pool.hpp"
#include "common/diagnostic.hpp"
#include "output/output_file.hpp"
#include "quicklook/archive_figure.hpp"
#include "quicklook/quicklook_run.hpp"
#include "run/field_notes_text.hpp"
#include "run/summary_columns.hpp"

namespace sohc::batch {
namespace {

constexpr const char* standard_output_name = "-";
constexpr const char* partial_suffix = ".partial";

// The summary, written beside its file and put in its place only whole (an
// interrupted batch never leaves a torn one): its rows in the list's order,
// each directory's as soon as every earlier one is settled (run, or kept
// from an earlier summary), so that the file beside grows as the batch
// goes; at the end, the rows of every directory that ended.
class summary_writer {
 public:
  summary_writer(const batch_request& request, std::map<std::size_t, std::string> kept_rows)
      : request_(request), kept_(std::move(kept_rows)) {
    if (!request.summary_path) return;
    if (*request.summary_path == standard_output_name) {
      file_.emplace(output_file::standard_output(batch_program));
    } else {
      partial_path_ = *request.summary_path + partial_suffix;
      file_.emplace(output_file::create(partial_path_.c_str(), batch_program));
    }
    file_->write(summary_header_row);
    waiting_.resize(request.directories.size());
    for (const auto& [index, rows] : kept_) waiting_[index] = rows;
    write_settled();
  }

  void add(std::size_t index, const directory_outcome& outcome) {
    if (!file_) return;
    waiting_[index] = summary_rows(request_.directories[index], outcome, request_.reading);
    write_settled();
  }

  // Writes what is left (the rows of directories that ended after one that
  // did not) and puts the summary in its place.
  void finish() {
    if (!file_) return;
    for (; next_ < waiting_.size(); ++next_) {
      if (waiting_[next_]) file_->write(*waiting_[next_]);
    }
    file_->close();
    if (!partial_path_.empty() &&
        ::rename(partial_path_.c_str(), request_.summary_path->c_str()) != 0) {
      end_with(exit_status::output_failure,
               cannot_line(batch_program, "write " + quoted(*request_.summary_path), errno));
    }
  }

 private:
  void write_settled() {
    while (next_ < waiting_.size() && waiting_[next_]) {
      file_->write(*waiting_[next_]);
      waiting_[next_].reset();
      ++next_;
    }
  }

  const batch_request& request_;
  std::map<std::size_t, std::string> kept_;
  std::optional<output_file> file_;
  std::string partial_path_;
  std::vector<std::optional<std::string>> waiting_;
  std::size_t next_ = 0;
};

// The rows of the directories an earlier summary shows run to success on
// the dataset that is there now, by their places in the list.
std::map<std::size_t, std::string> rows_to_keep(const batch_request& request) {
  std::map<std::size_t, std::string> kept;
  if (!request.resume) return kept;
  const auto earlier = read_earlier_successes(*request.summary_path);
  const descriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t index = 0; index < request.directories.size(); ++index) {
    const auto success = earlier.find(request.directories[index]);
    if (success == earlier.end()) continue;
    const auto stamp =
        stamp_of(here.get(), request.directories[index], request.reading.dataset.c_str());
    if (stamp && *stamp == success->second.stamp) kept.emplace(index, success->second.rows);
  }
  return kept;
}

// A directory's name as a line shows it: as it is, or, when it holds
// control characters, in quotes with those written as escapes.
std::string shown_name(const std::string& name) {
  bool plain = true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    plain = plain && byte >= 0x20 && byte != 0x7F;
  }
  if (plain) return name;
  std::string shown = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown + '"';
}

// "sohc_batch: 2003-05: status 3: ncopen: ...", as the summary has it.
std::string failure_line(const std::string& directory, const directory_outcome& outcome) {
  std::string line = std::string(batch_program) + ": " + shown_name(directory) + ": ";
  const std::string status = status_text(outcome);
  line += outcome.how == directory_outcome::ending::exited ? "status " + status : status;
  if (!outcome.diagnostic.empty()) line += ": " + outcome.diagnostic;
  return line;
}

// "sohc_batch: 2003-05: ohc holds NaN, holds its _FillValue": a line for
// each field of a successful run that holds what its reader may not expect.
std::vector<std::string> warning_lines(const std::string& directory,
                                       const directory_outcome& outcome) {
  std::vector<std::string> lines;
  if (!outcome.succeeded()) return lines;
  for (std::size_t k = 0; k < field_count; ++k) {
    std::string line =
        notes_warning(batch_program, shown_name(directory), k, outcome.readings[k].notes);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// The archive's figure beside its summary, as sohc_quicklook --summary
// draws it.
void draw_summary_figure(const std::string& summary_path) {
  const std::string figure_path = quicklook::archive_figure_name(summary_path);
  quicklook::draw_archive_figure(summary_path, figure_path, *quicklook::format_of(figure_path),
                                 quicklook::default_scale);
}

exit_status status_of(std::optional<int> stopped_by, std::size_t failed) {
  if (stopped_by) return *stopped_by == SIGINT ? exit_status::interrupted : exit_status::terminated;
  return failed == 0 ? exit_status::success : exit_status::some_directories_failed;
}

}  // namespace

exit_status run_batch(const batch_request& request) {
  // From here on a SIGINT or SIGTERM stops the batch as its own: the runs
  // under way end, and the summary keeps every directory that ended.
  const stop_signals stop;
  std::map<std::size_t, std::string> kept = rows_to_keep(request);
  std::vector<std::size_t> order;
  for (std::size_t index = 0; index < request.directories.size(); ++index) {
    if (!kept.contains(index)) order.push_back(index);
  }
  progress_display progress(STDERR_FILENO, order.size(), kept.size());
  summary_writer summary(request, std::move(kept));
  const std::optional<int> stopped_by = run_directories(
      request.directories, order,
      {.workers = request.jobs,
       .timeout = request.timeout,
       .worker =
           [&] {
             serve_directories({.reading = request.reading,
                                .dumps = request.dumps,
                                .figures = request.draw_figures ? figure_drawing::after_each_run
                                                                : figure_drawing::none});
           },
       .dataset = request.reading.dataset,
       .stop = &stop},
      [&](std::size_t index, directory_outcome&& outcome) {
        progress.count(!outcome.succeeded());
        if (!outcome.succeeded()) progress.tell(failure_line(request.directories[index], outcome));
        for (const std::string& line : warning_lines(request.directories[index], outcome)) {
          progress.tell(line);
        }
        summary.add(index, outcome);
      },
      [&] { progress.refresh(); });
  summary.finish();
  progress.finish(stopped_by);
  if (request.draw_figures && !stopped_by && request.summary_path &&
      *request.summary_path != standard_output_name) {
    draw_summary_figure(*request.summary_path);
  }
  return status_of(stopped_by, progress.failed());
}

}  // namespace sohc::batch
