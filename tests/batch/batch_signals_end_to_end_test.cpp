// Signals that end a batch.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "batch_test_support.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

// Whether the process is the batch, waiting in a system call (for its
// list, here: nothing else of its start waits).
bool batch_waits(pid_t batch) {
  const std::string stat = read_file("/proc/" + std::to_string(batch) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  return stat.find("(sohc_batch)") != std::string::npos && name_end + 2 < stat.size() &&
         stat[name_end + 2] == 'S';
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
  EXPECT_EQ(stopped.signal, SIGTERM);
  EXPECT_FALSE(fs::exists(root / summary_name));
  EXPECT_FALSE(file_beside(root.path(), summary_name));
}

}  // namespace
}  // namespace sohc
