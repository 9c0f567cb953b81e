// Signals that end a batch: from its first step, also while it reads its
// list and the summary it resumes from; and a stop that does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

// Whether the process is the batch, waiting in a system call (for its
// list, here: nothing else of its start waits).
bool batch_waits(pid_t batch) {
  const std::string stat = read_file("/proc/" + std::to_string(batch) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  return stat.find("(sohc_batch)") != std::string::npos && name_end + 2 < stat.size() &&
         stat[name_end + 2] == 'S';
}

// Whether the process holds `file` open.
bool holds_open(pid_t process, const fs::path& file) {
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == file) return true;
  }
  return false;
}

// SIGINT and SIGTERM end a batch from the moment it starts: one still
// waiting for its list on standard input ends at SIGTERM, having written
// nothing.
TEST(Batch, ASignalEndsABatchStillWaitingForItsList) {
  const scratch_dir root;
  int list[2];
  ASSERT_EQ(pipe(list), 0);
  const tool_result stopped =
      stopped_batch(root.path(), {"--from", "-", "--summary", summary_name}, batch_waits, list[0]);
  close(list[0]);
  close(list[1]);
  EXPECT_EQ(stopped.exit_status, 143);
  EXPECT_FALSE(fs::exists(root / summary_name));
  EXPECT_FALSE(file_beside(root.path(), summary_name));
}

// A batch whose process group is stopped (a suspended job) for longer than
// its --timeout goes on when it is continued: the time stopped counts for
// no run. Each run is made to take a second of the reader's running time;
// the group is stopped for 3 s while the first is under way.
TEST(Batch, AStopOfItsProcessGroupCountsAgainstNoTimeout) {
  const scratch_dir root;
  prepare_directory(root / "d0", kind::complete);
  prepare_directory(root / "d1", kind::complete);
  const tool_result batch = testing::run_program(
      SOHC_BATCH_SEAMS_BINARY, root.path(), {"-j", "1", "--timeout", "2", "d0", "d1"}, [] {
        setenv("SOHC_TEST_READER_PAUSE", "after_field_1", 1);
        testing::stop_own_group(std::chrono::milliseconds(300), std::chrono::seconds(3));
      });
  EXPECT_EQ(batch.signal, 0);
  EXPECT_EQ(batch.exit_status, 0) << batch.standard_error;
  EXPECT_NE(batch.standard_error.find("2 directories: 2 succeeded"), std::string::npos)
      << batch.standard_error;
}

// A summary of `directories` directories, each with the rows `rows` gives
// d0 (its header first), under the names r0, r1, ...: as long to read as a
// large archive's.
std::string large_summary(const std::string& summary, int directories) {
  const std::vector<std::string> lines = lines_of(summary);
  std::string large = lines.front() + '\n';
  for (int k = 0; k < directories; ++k) {
    const std::string name = std::string("r").append(std::to_string(k));
    for (std::size_t row = 1; row < lines.size(); ++row) {
      large += name;
      large.append(lines[row], 2);  // after "d0"
      large += '\n';
    }
  }
  return large;
}

// A signal while the batch reads its list (from a pipe, a named pipe) or
// the summary it resumes from ends it as a stopped batch ends (130 for
// SIGINT, 143 for SIGTERM), with one line, nothing run and the summary left
// as it was; also when the batch was started with SIGINT ignored, as a
// script starts a job in the background.
TEST(Batch, ASignalWhileTheBatchReadsEndsItWithNothingRun) {
  const scratch_dir root;
  prepare_directory(root / "d0", kind::complete);
  ASSERT_EQ(run_batch(root.path(), {"--summary", "one.csv", "d0"}).exit_status, 0);
  fs::remove(root / "d0/fort.91");
  // A hundred thousand lines, none of d0: resumed from, it keeps nothing,
  // and d0 runs once it is read.
  const std::string summary = large_summary(read_file(root / "one.csv"), 25'000);
  write_file(root / summary_name, summary);
  ASSERT_EQ(mkfifo((root / "list.fifo").c_str(), 0644), 0);
  int list_pipe[2];
  ASSERT_EQ(pipe(list_pipe), 0);
  ASSERT_EQ(write(list_pipe[1], "d0\n", 3), 3);
  int fifo_writer = -1;
  // Open once the batch has opened its end; a line written, the list not ended.
  const auto fifo_fed = [&](pid_t batch) {
    if (fifo_writer < 0) fifo_writer = open((root / "list.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo_writer < 0) return false;
    static_cast<void>(write(fifo_writer, "d0\n", 3));
    return batch_waits(batch);
  };
  const auto reads_summary = [&](pid_t batch) { return holds_open(batch, root / summary_name); };

  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::function<bool(pid_t)> ready;
    int input;
    int signal;
    void (*inherited)(int);  // SIGINT's disposition when the batch starts
    int status;
  } cases[] = {
      {"its list on standard input",
       {"--from", "-", "--summary", summary_name},
       batch_waits,
       list_pipe[0],
       SIGINT,
       SIG_DFL,
       130},
      {"its list from a named pipe",
       {"--from", "list.fifo", "--summary", summary_name},
       fifo_fed,
       -1,
       SIGTERM,
       SIG_DFL,
       143},
      {"the summary it resumes from",
       {"--resume", "--summary", summary_name, "d0"},
       reads_summary,
       -1,
       SIGINT,
       SIG_DFL,
       130},
      {"the summary it resumes from, SIGINT ignored when it started",
       {"--resume", "--summary", summary_name, "d0"},
       reads_summary,
       -1,
       SIGINT,
       SIG_IGN,
       130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = std::signal(SIGINT, c.inherited);
    const tool_result stopped = stopped_batch(root.path(), c.arguments, c.ready, c.input, c.signal);
    std::signal(SIGINT, before);
    EXPECT_EQ(stopped.exit_status, c.status) << stopped.standard_error;
    EXPECT_EQ(stopped.standard_error, std::string("sohc_batch: interrupted by ") +
                                          (c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                          " before any run: nothing run, no summary written\n");
    EXPECT_FALSE(fs::exists(root / "d0/fort.91")) << "d0 was run";
    EXPECT_EQ(read_file(root / summary_name), summary);
    EXPECT_FALSE(file_beside(root.path(), summary_name));
  }
  close(list_pipe[0]);
  close(list_pipe[1]);
  if (fifo_writer >= 0) close(fifo_writer);
}

}  // namespace
}  // namespace sohc
