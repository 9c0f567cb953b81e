/*
 * Keeps counts of ended runs and turns them into a status line, a bar and a final summary, all
 * sent through the shared standard_streams. On a terminal the constructor draws at once, and count
 * and refresh redraw only after the interval has passed, while tell redraws straight after its
 * line. Drawing sets ever_drawn_, which makes later lines erase the bar before they print. Off a
 * terminal nothing is drawn, so those lines carry no control codes. finish comes last, since it
 * reports the counts as they then stand.
 */
#include "batch/progress_display.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>

#include "batch/standard_streams.hpp"

namespace sohc::batch {
namespace {

constexpr auto least_redraw_interval = std::chrono::milliseconds(250);
constexpr std::size_t usual_columns = 80;
constexpr std::size_t narrowest_bar = 10;
// Returns to the first column and erases to the end of the line, so a shorter text leaves no tail
// of a longer one.
constexpr const char* clear_line = "\r\033[K";

// Asked at every drawing, so a resized window is followed. A terminal may report zero columns when
// its size is unknown, which also gives the usual width.
std::size_t terminal_columns(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return usual_columns;
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

// Rounded before the choice of form, so 3599.6 becomes 3600 and shows as "1:00:00", not "60:00".
// 125 gives "2:05" and 3725 gives "1:02:05".
std::string clock_text(double seconds) {
  const long long whole = std::llround(seconds);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

// " (d41, d42, d43 and 57 more)": the first of `count` directories.
std::string named(const std::vector<std::string>& first, std::size_t count) {
  if (first.empty()) return {};
  std::string text = " (";
  for (std::size_t k = 0; k < first.size(); ++k) {
    if (k > 0) text += ", ";
    text += first[k];
  }
  if (count > first.size()) text += " and " + std::to_string(count - first.size()) + " more";
  return text + ')';
}

// "sohc_batch: 37 lines were not shown: ...", for the lines standard error
// did not take.
std::string not_shown_line(std::size_t dropped) {
  return "sohc_batch: " + std::to_string(dropped) + (dropped == 1 ? " line was" : " lines were") +
         " not shown: standard error took no more while they waited\n";
}

}  // namespace

// Swappable by type, not by meaning: the counts in the order the text shows them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::string progress_text(std::size_t done, std::size_t total, std::size_t failed,
                          double elapsed_seconds) {
  std::string text = std::to_string(done) + '/' + std::to_string(total);
  text += "  " + std::to_string(failed) + " failed";
  // With nothing done or no time passed there is no rate to divide by, so dashes stand in.
  // Otherwise 30 of 90 done in 15 s is 2.0/s, and the 60 left take "0:30". `done` must not exceed
  // `total`, as the difference is unsigned.
  if (done > 0 && elapsed_seconds > 0) {
    const double rate = static_cast<double>(done) / elapsed_seconds;
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "  %.1f/s", rate);
    text += rate_text;
    text += "  " + clock_text(static_cast<double>(total - done) / rate) + " left";
  } else {
    text += "  -/s  -:-- left";
  }
  return text;
}

// Swappable by type, not by meaning: the counts in the order the bar shows them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
progress_display::progress_display(standard_streams& streams, std::size_t total,
                                   std::size_t done_before)
    : streams_(streams),
      on_terminal_(::isatty(streams.error_descriptor()) == 1),
      total_(total),
      done_before_(done_before),
      started_(clock::now()) {
  if (on_terminal_) draw();
}

void progress_display::count(run_result result) {
  ++done_;
  if (result == run_result::failed) ++failed_;
  refresh();
}

void progress_display::tell(const std::string& line) {
  streams_.tell((ever_drawn_ ? std::string(clear_line) : std::string()) + line + '\n');
  if (on_terminal_) draw();
}

void progress_display::refresh() {
  if (on_terminal_ && clock::now() - drawn_ >= least_redraw_interval) draw();
}

void progress_display::draw() {
  drawn_ = clock::now();
  ever_drawn_ = true;
  const double elapsed = std::chrono::duration<double>(drawn_ - started_).count();
  const std::string numbers = progress_text(done_, total_, failed_, elapsed);
  const std::size_t columns = terminal_columns(streams_.error_descriptor());
  std::string line = clear_line;
  // "[####    ]  " before the numbers, as wide as the line allows; the
  // last column stays free so the terminal never wraps.
  if (columns > numbers.size() + narrowest_bar + 5) {
    // The 5 is the two brackets, the two spaces and the free last column. With 80 columns and 35
    // characters of numbers the bar is 40 wide, and 37 of 100 done fills 40 * 37 / 100 = 14.
    // Multiplying first matters, as done_ / total_ alone would be 0 until the end. An empty batch
    // shows a full bar.
    const std::size_t width = columns - numbers.size() - 5;
    const std::size_t filled = total_ == 0 ? width : width * done_ / total_;
    line += '[';
    line.append(filled, '#');
    line.append(width - filled, '.');
    line += "]  ";
  }
  line += numbers;
  streams_.redraw(line);
}

void progress_display::finish(std::optional<int> stopped_by,
                              const std::vector<std::string>& first_not_run) {
  const double elapsed = std::chrono::duration<double>(clock::now() - started_).count();
  // Runs of an earlier batch count in this total only; the bar and the rate leave them out, so
  // they do not make this batch look faster.
  const std::size_t directories = done_before_ + total_;
  std::string line = "sohc_batch: ";
  if (stopped_by) line += std::string("interrupted by ") + signal_name(*stopped_by) + ": ";
  line += std::to_string(directories) + (directories == 1 ? " directory: " : " directories: ");
  if (done_before_ > 0) line += std::to_string(done_before_) + " done before, ";
  line += std::to_string(done_ - failed_) + " succeeded, " + std::to_string(failed_) + " failed, ";
  if (done_ < total_)
    line +=
        std::to_string(total_ - done_) + " not run" + named(first_not_run, total_ - done_) + ", ";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s\n", elapsed);
  line += seconds;
  const std::string clear = ever_drawn_ ? std::string(clear_line) : std::string();
  // Read before the summary is queued, so the count covers lines dropped up to here.
  if (const std::size_t dropped = streams_.lines_dropped(); dropped > 0) {
    streams_.tell(clear + not_shown_line(dropped));
  }
  streams_.tell(clear + line);
}

}  // namespace sohc::batch
