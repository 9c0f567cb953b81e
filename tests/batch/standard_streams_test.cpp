// The batch's standard streams over a pipe nobody reads: nothing waits for
// the reader; lines beyond the budget are dropped and counted, and the
// count said at the end; the summary is never dropped, and one file for
// both streams keeps their bytes in the order they were written.
#include "batch/standard_streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch/progress_display.hpp"

namespace sohc::batch {
namespace {

// The smallest pipe: one page, which one write fills for a writer that
// waits for room.
constexpr int smallest_pipe = 4096;
// Far more rounds than the bytes below need to pass a page at a time.
constexpr int most_rounds = 1000;

struct stalled_pipe {
  stalled_pipe() {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(fcntl(ends[1], F_SETPIPE_SZ, smallest_pipe), smallest_pipe);
    EXPECT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  }
  ~stalled_pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  stalled_pipe(const stalled_pipe&) = delete;
  stalled_pipe& operator=(const stalled_pipe&) = delete;

  // What the pipe holds now, taken out.
  std::string take() const {
    std::string text;
    char chunk[smallest_pipe];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  int ends[2] = {-1, -1};
};

// Reads the pipe until the streams have written all that waits.
std::string drain(const stalled_pipe& pipe, standard_streams& streams) {
  std::string text;
  for (int round = 0; round < most_rounds; ++round) {
    text += pipe.take();
    streams.write_what_fits();
  }
  return text + pipe.take();
}

std::string numbered_line(int k) {
  std::string line = "line ";
  line += std::to_string(1000 + k).substr(1);
  line.append(40, '.');
  return line;  // 48 bytes, 49 with its line feed
}

TEST(StandardStreams, LinesBeyondTheBudgetAreDroppedCountedAndSaidAtTheEnd) {
  const stalled_pipe pipe;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  constexpr std::size_t budget = 20 * 49;
  standard_streams streams({.output = nowhere, .error = pipe.ends[1]}, budget);
  progress_display progress(streams, 3);
  // The first line fills the pipe; 20 wait; the other 79 find the budget
  // full. None of these calls waits for the pipe.
  for (int k = 0; k < 100; ++k) progress.tell(numbered_line(k));
  EXPECT_EQ(streams.lines_dropped(), 79U);
  std::string shown = drain(pipe, streams);
  progress.finish();
  shown += drain(pipe, streams);
  std::string expected;
  for (int k = 0; k <= 20; ++k) expected += numbered_line(k) + '\n';
  expected +=
      "sohc_batch: 79 lines were not shown: standard error took no more while they waited\n";
  expected += "sohc_batch: 3 directories: 0 succeeded, 0 failed, 3 not run, ";
  EXPECT_TRUE(shown.starts_with(expected)) << shown;
  EXPECT_EQ(streams.finish(summary_wait::grace_only, nullptr), 0U);
  close(nowhere);
}

TEST(StandardStreams, TheSummaryIsNeverDroppedAndKeepsItsOrderWithLinesOnOneFile) {
  const stalled_pipe pipe;
  // Both streams one pipe (2>&1), and a budget no line fits in: lines are
  // dropped, the summary's bytes never.
  standard_streams streams({.output = pipe.ends[1], .error = pipe.ends[1]}, 60);
  std::string expected;
  for (int k = 0; k < 50; ++k) {
    const std::string rows = std::string(300, static_cast<char>('a' + k % 26)) + '\n';
    streams.put(rows);
    expected += rows;
    if (k == 10) {
      streams.tell(numbered_line(k) + '\n');
      expected += numbered_line(k) + '\n';
    }
  }
  EXPECT_EQ(streams.lines_dropped(), 0U);
  streams.tell(numbered_line(99) + '\n');  // over the budget, behind the summary
  EXPECT_EQ(streams.lines_dropped(), 1U);
  EXPECT_EQ(drain(pipe, streams), expected);
  EXPECT_EQ(streams.finish(summary_wait::while_taken, nullptr), 0U);
}

}  // namespace
}  // namespace sohc::batch
