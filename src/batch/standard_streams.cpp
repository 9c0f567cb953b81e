/*
 * Queues bytes for standard output and standard error and writes them as the streams take them.
 * New bytes join a queue and are tried at once; what does not fit waits until the caller, woken
 * through the descriptors that watch adds, asks for another write. The byte counts kept beside
 * each queue decide whether a line still fits the budget and whether the summary is still on its
 * way. At the end, finish runs its own poll loop under two deadlines, one for the summary and one
 * for lines, then drops the rest.
 */
#include "batch/standard_streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "batch/directory_worker.hpp"
#include "batch/stop_signals.hpp"
#include "common/diagnostic.hpp"

namespace sohc::batch {
namespace {

constexpr int no_wait = 0;
constexpr int no_end = -1;

// A regular file or a block device takes every byte at once; anything
// else may keep a writer waiting for its reader.
bool waits_for_room(int descriptor) {
  // A descriptor that cannot be examined counts as one that may wait, so poll is asked before it
  // is written.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return true;
  return !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
}

bool same_file(int first, int second) {
  struct stat a {};
  struct stat b {};
  return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Whether a write would not wait: room, or an error the write will tell.
bool has_room(int descriptor) {
  // Poll also reports a hang-up, an error or a closed descriptor, unasked, as ready; the write
  // that follows then gets the error number.
  pollfd watched{.fd = descriptor, .events = POLLOUT, .revents = 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, no_wait);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

int milliseconds_until(std::chrono::steady_clock::time_point when,
                       std::chrono::steady_clock::time_point now) {
  if (when <= now) return no_wait;
  // Rounded up: 0.4 ms becomes 1, where rounding down would give poll a zero timeout and spin
  // until the deadline.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

}  // namespace

standard_streams::standard_streams(stream_descriptors streams, std::size_t line_budget)
    : queues_{queue{.descriptor = streams.output,
                    .waits_for_room = waits_for_room(streams.output),
                    .waiting = {}},
              queue{.descriptor = streams.error,
                    .waits_for_room = waits_for_room(streams.error),
                    .waiting = {}}},
      line_budget_(line_budget) {
  // Standard error then shares queue 0, and queue 1 stays empty, so loops over both queues pass it
  // by.
  if (same_file(streams.output, streams.error))
    index_of_[static_cast<std::size_t>(which::error)] = 0;
}

void standard_streams::put(std::string bytes) {
  // Set before the bytes are added, because adding writes at once and a failure there must already
  // know that the stream carries the summary.
  summary_put_ = true;
  add(which::output, std::move(bytes), piece_kind::summary);
}

void standard_streams::tell(std::string line) {
  const queue& q = queue_of(which::error);
  // Only lines count against the budget, not summary bytes in a shared queue. A line half written
  // still counts in full until its last byte is out.
  if (q.failed || q.line_bytes + line.size() > line_budget_) {
    ++lines_dropped_;
    return;
  }
  add(which::error, std::move(line), piece_kind::line);
}

void standard_streams::redraw(std::string text) {
  const queue& q = queue_of(which::error);
  // A bar that finds no room waits itself, so at most one is queued and later ones are skipped
  // until it has gone.
  if (q.failed || !q.waiting.empty()) return;
  add(which::error, std::move(text), piece_kind::redraw);
}

void standard_streams::add(which stream, std::string bytes, piece_kind kind) {
  queue& q = queue_of(stream);
  if (kind == piece_kind::summary) q.summary_bytes += bytes.size();
  if (kind == piece_kind::line) q.line_bytes += bytes.size();
  q.waiting.push_back({.bytes = std::move(bytes), .kind = kind});
  write_what_fits(q);
}

void standard_streams::watch(std::vector<pollfd>& watched) const {
  for (const queue& q : queues_) {
    if (!q.failed && q.waits_for_room && !q.waiting.empty()) {
      watched.push_back({.fd = q.descriptor, .events = POLLOUT, .revents = 0});
    }
  }
}

void standard_streams::write_what_fits() {
  for (queue& q : queues_) write_what_fits(q);
}

void standard_streams::write_what_fits(queue& q) {
  while (!q.failed && !q.waiting.empty()) {
    if (q.waits_for_room && !has_room(q.descriptor)) return;
    const piece& front = q.waiting.front();
    std::size_t size = front.bytes.size() - q.front_written;
    // Longer pieces go out in several rounds, and poll is asked again before each; front_written
    // remembers how far the front piece has come.
    if (q.waits_for_room) size = std::min<std::size_t>(size, PIPE_BUF);
    const ssize_t written = ::write(q.descriptor, front.bytes.data() + q.front_written, size);
    if (written < 0 && errno == EINTR) continue;
    // A stream that another process made non-blocking: no room after all.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so it is reported as EIO.
      fail(q, written < 0 ? errno : EIO);
      return;
    }
    q.front_written += static_cast<std::size_t>(written);
    // This ends the life of what `front` refers to; the loop looks it up anew.
    if (q.front_written == front.bytes.size()) pop_front(q);
  }
}

void standard_streams::pop_front(queue& q) {
  const piece& front = q.waiting.front();
  // The counts drop by the whole piece, as they grew by it in add, so this must come before the
  // piece is removed.
  if (front.kind == piece_kind::summary) q.summary_bytes -= front.bytes.size();
  if (front.kind == piece_kind::line) q.line_bytes -= front.bytes.size();
  q.waiting.pop_front();
  q.front_written = 0;
}

void standard_streams::fail(queue& q, int error_number) {
  // The summary cannot arrive whole: the batch ends as it does when it
  // cannot write a summary file.
  if (carries_summary(q)) {
    end_with(exit_status::output_failure,
             cannot_line(batch_program, "write \"standard output\"", error_number));
  }
  // Lines that cannot be shown are not worth ending the batch for.
  q.failed = true;
  drop_waiting(q);
}

void standard_streams::drop_waiting(queue& q) {
  // A line cut off halfway counts as dropped too; summary pieces and bars do not.
  lines_dropped_ += static_cast<std::size_t>(
      std::count_if(q.waiting.begin(), q.waiting.end(),
                    [](const piece& p) { return p.kind == piece_kind::line; }));
  q.waiting.clear();
  q.front_written = 0;
  q.line_bytes = 0;
  q.summary_bytes = 0;
}

bool standard_streams::carries_summary(const queue& q) const {
  // Compares queues, not streams: where both streams share one, a failed line also ends the batch
  // once a summary has been put.
  return summary_put_ && &q == &queue_of(which::output);
}

bool standard_streams::summary_waiting() const {
  return summary_left() > 0;
}

bool standard_streams::lines_waiting_alone() const {
  // Lines that share a queue with summary bytes are left out: they wait under the summary's
  // deadline.
  return std::any_of(queues_.begin(), queues_.end(),
                     [](const queue& q) { return !q.waiting.empty() && q.summary_bytes == 0; });
}

std::size_t standard_streams::summary_left() const {
  std::size_t left = 0;
  for (const queue& q : queues_) {
    left += q.summary_bytes;
    if (!q.waiting.empty() && q.waiting.front().kind == piece_kind::summary) {
      // Pieces of 100 and 50 bytes with 30 written leave 150 - 30 = 120.
      left -= q.front_written;
    }
  }
  return left;
}

// A stream that takes its bytes and fails only when closed (a file on a
// network file system) tells so to the close of a descriptor of it.
void standard_streams::check_summary_closed() {
  if (!summary_put_) return;
  queue& q = queue_of(which::output);
  // A duplicate is closed so that the stream itself stays open.
  const int copy = ::fcntl(q.descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0 || ::close(copy) != 0) fail(q, errno);
}

std::size_t standard_streams::finish(summary_wait wait, const stop_signals* stop) {
  clock::time_point lines_until = clock::now() + stalled_stream_grace;
  std::optional<clock::time_point> summary_until;
  if (wait == summary_wait::grace_only) summary_until = lines_until;
  bool summary_was_waiting = false;
  for (;;) {
    write_what_fits();
    const clock::time_point now = clock::now();
    const bool summary = summary_waiting();
    // Lines behind the summary in one stream get their grace once it is in.
    if (summary_was_waiting && !summary) lines_until = now + stalled_stream_grace;
    summary_was_waiting = summary;
    const bool lines = lines_waiting_alone();
    // While summary bytes wait, only their deadline can end the loop, and without one it goes on;
    // after that, the lines' deadline decides.
    if (summary ? (summary_until && now >= *summary_until) : (!lines || now >= lines_until)) {
      break;
    }
    std::vector<pollfd> watched;
    watch(watched);
    // The streams add a varying number of entries, so the place of the signals' entry is noted.
    const std::size_t stop_at = watched.size();
    if (stop != nullptr) watched.push_back({.fd = stop->watched(), .events = POLLIN, .revents = 0});
    std::optional<clock::time_point> wake;
    // A lines' deadline already past is left out while the summary waits, or poll would return at
    // once, again and again.
    if (lines && now < lines_until) wake = lines_until;
    if (summary && summary_until) wake = std::min(wake.value_or(*summary_until), *summary_until);
    const int ready =
        ::poll(watched.data(), watched.size(), wake ? milliseconds_until(*wake, now) : no_end);
    if (ready < 0 && errno != EINTR) break;  // what cannot be waited for is lost
    if (stop != nullptr && ready > 0 && watched[stop_at].revents != 0 && stop->take()) {
      const clock::time_point cut = clock::now() + stalled_stream_grace;
      // The earlier deadline wins, so a second signal does not lengthen the wait.
      summary_until = std::min(summary_until.value_or(cut), cut);
    }
  }
  // Counted before the queues are emptied, which sets the counts to zero.
  const std::size_t lost = summary_left();
  for (queue& q : queues_) drop_waiting(q);
  if (lost == 0) check_summary_closed();
  return lost;
}

}  // namespace sohc::batch
