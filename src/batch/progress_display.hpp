// The batch's progress on standard error. On a terminal: one line redrawn
// in place, at most a few times a second, with a bar, done/total, failures
// so far, the rate and the time left; at the end it gives way to the
// summary line. Elsewhere (a file, a pipe, a job's log) only the summary
// line is written. Everything goes through the batch's standard streams,
// which never wait for a reader: a line they had to drop is counted, and
// said before the summary line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sohc::batch {

class standard_streams;

// How one directory's run ended, as the progress counts it.
enum class run_result { succeeded, failed };

class progress_display {
 public:
  // `total` directories to run, besides `done_before` that an earlier batch
  // ran (and this one leaves alone); shown on standard error of `streams`.
  progress_display(standard_streams& streams, std::size_t total, std::size_t done_before = 0);

  // One more directory has ended.
  void count(run_result result);
  // Writes one line about a directory (on a terminal, above the bar).
  void tell(const std::string& line);
  // Redraws the bar if it is shown and the last drawing is old enough.
  void refresh();
  // Replaces the bar by the final one-line summary; `stopped_by` the signal
  // that ended the batch early, if one did, and `first_not_run` the names
  // (as shown) of the first directories it left, which the line names.
  void finish(std::optional<int> stopped_by = std::nullopt,
              const std::vector<std::string>& first_not_run = {});

  std::size_t failed() const { return failed_; }

 private:
  using clock = std::chrono::steady_clock;
  void draw();

  standard_streams& streams_;
  bool on_terminal_;
  std::size_t total_;
  std::size_t done_before_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  clock::time_point started_;
  clock::time_point drawn_;
  bool ever_drawn_ = false;
};

// "37/100  2 failed  41.2/s  0:02 left" (without the bar).
std::string progress_text(std::size_t done, std::size_t total, std::size_t failed,
                          double elapsed_seconds);

}  // namespace sohc::batch
