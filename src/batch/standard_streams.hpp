// The batch's standard output and standard error, written only as far as
// each takes bytes without waiting: a reader that stalls (a pipe into a
// program that does not read, a terminal held with Ctrl-S) never delays a
// run, a time limit or a signal.
//
// Nothing is set on the streams themselves: their file descriptions are
// shared with the shell that started the batch, and O_NONBLOCK there would
// outlive the batch (a SIGKILL leaves it set) and fail the shell's next
// programs. Instead each write waits for poll to say that the stream has
// room, and writes at most PIPE_BUF bytes, which a pipe with room takes
// whole without waiting. A regular file always has room: it is written at
// once, as before.
//
// Standard output carries only the summary (--summary -): its bytes wait
// in memory for as long as the stream takes none, and are never dropped.
// Standard error carries lines, which wait up to a budget; a line that
// finds the budget full is dropped and counted, as is every line once the
// stream has failed. Where both streams are one file (2>&1) one queue keeps
// their bytes in the order they were written.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace sohc::batch {

class stop_signals;

// How long, at its end, the batch waits for a stream that takes no bytes.
inline constexpr std::chrono::seconds stalled_stream_grace{2};
// The bytes of lines that may wait for standard error: some thousands of
// lines.
inline constexpr std::size_t most_waiting_line_bytes = std::size_t{1} << 20;

// How long the batch's last wait waits for the summary on standard output:
// for as long as its reader lives and takes it (a signal cuts the wait to
// the grace), or, after a stop, for the grace only.
enum class summary_wait { while_taken, grace_only };

// The two streams: the process's own, or a test's.
struct stream_descriptors {
  int output = STDOUT_FILENO;
  int error = STDERR_FILENO;
};

class standard_streams {
 public:
  explicit standard_streams(stream_descriptors streams = {},
                            std::size_t line_budget = most_waiting_line_bytes);

  // Bytes of the summary, for standard output. Ends the process (status 2,
  // with its line) when standard output fails, as a summary file does.
  void put(std::string bytes);
  // A line (its line feed included) for standard error.
  void tell(std::string line);
  // The terminal's bar, drawn again: only when nothing waits before it (it
  // would be old once written); never counted.
  void redraw(std::string text);

  int error_descriptor() const { return queue_of(which::error).descriptor; }
  // The lines dropped so far.
  std::size_t lines_dropped() const { return lines_dropped_; }

  // Adds to `watched` each stream that has bytes waiting, to be woken when
  // it has room.
  void watch(std::vector<pollfd>& watched) const;
  // Writes what each stream takes now.
  void write_what_fits();

  // The batch's last wait: for the summary as `wait` says, for lines
  // during the grace at most; `stop`, when given, cuts a wait without end
  // to the grace. What is left then is dropped. Returns how many bytes of
  // the summary did not arrive (0: it arrived whole).
  std::size_t finish(summary_wait wait, const stop_signals* stop);

 private:
  using clock = std::chrono::steady_clock;
  enum class which { output, error };
  enum class piece_kind { summary, line, redraw };
  struct piece {
    std::string bytes;
    piece_kind kind;
  };
  struct queue {
    int descriptor;
    // A pipe, a terminal, a socket: written only when poll says there is
    // room; a regular file (or a block device): at once.
    bool waits_for_room;
    std::deque<piece> waiting;
    std::size_t front_written = 0;
    std::size_t line_bytes = 0;  // of the lines waiting
    std::size_t summary_bytes = 0;
    bool failed = false;
  };

  const queue& queue_of(which stream) const {
    return queues_[index_of_[static_cast<std::size_t>(stream)]];
  }
  queue& queue_of(which stream) { return queues_[index_of_[static_cast<std::size_t>(stream)]]; }
  void add(which stream, std::string bytes, piece_kind kind);
  void write_what_fits(queue& q);
  void pop_front(queue& q);
  void fail(queue& q, int error_number);
  void drop_waiting(queue& q);
  bool carries_summary(const queue& q) const;
  bool lines_waiting_alone() const;
  bool summary_waiting() const;
  std::size_t summary_left() const;
  void check_summary_closed();

  std::array<queue, 2> queues_;
  std::array<std::size_t, 2> index_of_{0, 1};  // each stream's queue
  std::size_t line_budget_;
  std::size_t lines_dropped_ = 0;
  bool summary_put_ = false;
};

}  // namespace sohc::batch
