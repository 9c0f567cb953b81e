// A batch whose standard output or standard error is a pipe nobody reads:
// its time limits, its runs and a SIGTERM go on as if the stream took
// everything, and it ends; the summary on standard output still arrives
// whole once it is read, or its loss is said and the status is 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "csv_reading.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

// The smallest pipe the system makes: one page, full after a few rows.
constexpr int smallest_pipe = 4096;
// Only a safety net for a batch that never ends (as one blocked in a write
// does): far beyond what the cases take even on a loaded machine.
constexpr int most_waits = 6000;
constexpr useconds_t wait_step = 10'000;

enum class stalled_stream { output, error };
// How the case ends the batch: it ends by itself (its runs' time limits),
// its standard output read once its runs have all ended; or SIGTERM once
// the stream is full and the last run but one has ended (by then the batch
// has more to write than the pipe holds).
enum class ending { by_itself, read_once_runs_ended, sigterm_once_full };

// Whether the pipe holds bytes and takes no more without waiting.
bool is_full(const int (&pipe_ends)[2]) {
  int bytes = 0;
  pollfd room{.fd = pipe_ends[1], .events = POLLOUT, .revents = 0};
  return ioctl(pipe_ends[0], FIONREAD, &bytes) == 0 && bytes > 0 && poll(&room, 1, 0) == 0;
}

// Whether the batch has no child: every run, the last one's time limit
// included, has ended.
bool has_no_child(pid_t batch) {
  const std::string id = std::to_string(batch);
  return read_file("/proc/" + id + "/task/" + id + "/children").empty();
}

pid_t start_batch(const fs::path& where, const std::vector<std::string>& arguments, int output,
                  int error) {
  testing::exec_arguments command(SOHC_BATCH_BINARY, arguments);
  const pid_t child = fork();
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0 ||
        chdir(where.c_str()) != 0) {
      _exit(127);
    }
    execv(command.argv()[0], command.argv());
    _exit(127);
  }
  return child;
}

// Waits for `condition` (or the batch's end), within the safety net.
bool wait_for(const std::function<bool()>& condition) {
  for (int tries = 0; tries < most_waits; ++tries) {
    if (condition()) return true;
    usleep(wait_step);
  }
  return false;
}

// The batch's wait status once it has ended; nothing (and the batch
// killed) when it has not within the safety net. What `pipe_end` holds is
// read all along when `reading`.
std::optional<int> end_of(pid_t batch, int pipe_end, bool reading, std::string& read) {
  int status = 0;
  const bool ended = wait_for([&] {
    if (reading) {
      char chunk[4096];
      for (ssize_t n; (n = ::read(pipe_end, chunk, sizeof chunk)) > 0;) {
        read.append(chunk, static_cast<std::size_t>(n));
      }
    }
    return waitpid(batch, &status, WNOHANG) == batch;
  });
  if (ended) return status;
  kill(batch, SIGKILL);
  waitpid(batch, &status, 0);
  return std::nullopt;
}

struct stalled_case {
  std::string name;
  stalled_stream stalled;
  ending how;
  std::vector<std::string> options;
  int status;
  std::string slow_status;  // in the summary
};

// The batch over `directories` in `root`, the case's stream a full pipe
// that is read only as the case says, the other a file.
void check_stalled(const fs::path& root, const stalled_case& c,
                   const std::vector<std::string>& directories, const fs::path& last_but_one_done) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(pipe_ends[1], F_SETPIPE_SZ, smallest_pipe), smallest_pipe);
  ASSERT_EQ(fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);  // the test's own end
  const scratch_dir captures;
  const int file = open((captures / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  std::vector<std::string> arguments = {"-j", "1"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), directories.begin(), directories.end());
  const bool output_stalled = c.stalled == stalled_stream::output;
  const pid_t batch = start_batch(root, arguments, output_stalled ? pipe_ends[1] : file,
                                  output_stalled ? file : pipe_ends[1]);
  close(file);

  if (c.how == ending::read_once_runs_ended) {
    EXPECT_TRUE(wait_for([&] { return is_full(pipe_ends) && has_no_child(batch); }))
        << "the runs did not end while the stream was full";
  }
  if (c.how == ending::sigterm_once_full) {
    EXPECT_TRUE(wait_for([&] { return is_full(pipe_ends) && fs::exists(last_but_one_done); }))
        << "the runs did not go on while the stream was full";
    kill(batch, SIGTERM);
  }
  std::string read;
  const std::optional<int> status =
      end_of(batch, pipe_ends[0], c.how == ending::read_once_runs_ended, read);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  ASSERT_TRUE(status) << "the batch did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), c.status);
  const std::string other = read_file(captures / "file");
  if (c.status == 2) {
    EXPECT_TRUE(other.ends_with(" bytes of the summary not written)\n")) << other;
    EXPECT_NE(other.find("\nsohc_batch: cannot write \"standard output\": its reader took no "
                         "more ("),
              std::string::npos)
        << other;
    return;
  }
  // The summary, whole: every directory's rows, the last one's as it ended.
  const std::string summary = output_stalled ? read : read_file(root / summary_name);
  const auto table = testing::read_csv(summary);
  ASSERT_EQ(table.size(), 1 + 4 * directories.size()) << summary;
  EXPECT_EQ(rows_of(table, "slow").at(0)[status_column], c.slow_status);
  EXPECT_EQ(table.back()[directory_column], "slow");
  if (output_stalled) {
    EXPECT_TRUE(summary_line(other)) << other;
  }
}

TEST(Batch, AStalledStreamDelaysNoTimeLimitNoSignalAndNoRun) {
  const scratch_dir root;
  // Rows for the summary, or failures with a line each for standard
  // error, more than the pipe holds; then d5, whose statistics file says
  // that the batch has gone through them; last, a run that ends only by
  // its time limit (or a signal).
  std::vector<std::string> complete;
  for (int k = 0; k < 5; ++k) {
    complete.push_back(std::string("d").append(std::to_string(k)));
    prepare_directory(root / complete.back(), kind::complete);
  }
  std::vector<std::string> missing;
  for (int k = 0; k < 80; ++k) missing.push_back(std::string("missing ").append(std::to_string(k)));
  prepare_directory(root / "slow", kind::named_pipe);

  const stalled_case cases[] = {
      {"standard output, the time limit",
       stalled_stream::output,
       ending::read_once_runs_ended,
       {"--timeout", "1", "--summary", "-"},
       1,
       "timed out"},
      {"standard output, SIGTERM",
       stalled_stream::output,
       ending::sigterm_once_full,
       {"--summary", "-"},
       2,
       ""},
      {"standard error, the time limit",
       stalled_stream::error,
       ending::by_itself,
       {"--timeout", "1", "--summary", summary_name},
       1,
       "timed out"},
      {"standard error, SIGTERM",
       stalled_stream::error,
       ending::sigterm_once_full,
       {"--summary", summary_name},
       143,
       ""},
  };
  for (const stalled_case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root / summary_name);
    fs::remove_all(root / "d5");
    prepare_directory(root / "d5", kind::complete);
    std::vector<std::string> directories = c.stalled == stalled_stream::output ? complete : missing;
    directories.insert(directories.end(), {"d5", "slow"});
    check_stalled(root.path(), c, directories, root / "d5/data/sohc_all_statistics.dat");
  }
}

}  // namespace
}  // namespace sohc
