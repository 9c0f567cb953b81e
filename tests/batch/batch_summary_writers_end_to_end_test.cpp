// Who writes a summary: one batch at a time, which holds its lock from its
// start to its end; a second batch (another block of the array, one that
// resumes, a join) on the same summary is refused at once and touches
// nothing. The next batch on a summary removes what a killed one left
// beside it, and nothing else.
#include <gtest/gtest.h>
#include <sys/types.h>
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
using testing::tool_result;
using testing::write_file;

// A second batch on the summary of a batch under way: refused, its
// directory not run, the first batch's file beside the summary left where
// it is; once the first batch has ended, the summary is free again.
TEST(Batch, OneBatchAtATimeWritesASummary) {
  const scratch_dir root;
  // The first block's directory hangs (a named pipe), so that its batch is
  // still under way while the others start.
  prepare_directory(root / "slow", kind::named_pipe);
  prepare_directory(root / "d1", kind::complete);
  write_file(root / "list", "slow\nd1\n");
  const std::string held = R"(: another batch is writing it (it holds ")";
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::string line;
  } seconds[] = {
      {"the next block",
       {"--from", "list", "--block", "1:1", "--summary", summary_name},
       R"(sohc_batch: cannot write the summary "summary.csv")" + held + "summary.csv.lock\")\n"},
      {"the next block, resumed",
       {"--resume", "--from", "list", "--block", "1:1", "--summary", summary_name},
       R"(sohc_batch: cannot write the summary "summary.csv")" + held + "summary.csv.lock\")\n"},
      {"another name of the summary",
       {"--summary", "./summary.csv", "d1"},
       R"(sohc_batch: cannot write the summary "./summary.csv")" + held +
           "./summary.csv.lock\")\n"},
      {"a join into it",
       {"--join", "list", "--summary", summary_name, "none.csv"},
       R"(sohc_batch: cannot write the summary "summary.csv")" + held + "summary.csv.lock\")\n"},
  };
  std::optional<fs::path> first_beside;
  std::vector<tool_result> second_batches;
  bool first_still_beside = false;
  const tool_result first = stopped_batch(
      root.path(), {"--from", "list", "--block", "1:0", "--summary", summary_name}, [&](pid_t) {
        first_beside = file_beside(root.path(), summary_name);
        if (!first_beside) return false;
        for (const auto& second : seconds) {
          second_batches.push_back(run_batch(root.path(), second.arguments));
        }
        first_still_beside = fs::exists(*first_beside);
        return true;
      });
  ASSERT_EQ(second_batches.size(), std::size(seconds));
  for (std::size_t k = 0; k < second_batches.size(); ++k) {
    SCOPED_TRACE(seconds[k].name);
    EXPECT_EQ(second_batches[k].exit_status, 2);
    EXPECT_EQ(second_batches[k].standard_error, seconds[k].line);
    EXPECT_EQ(second_batches[k].standard_output, "");
  }
  EXPECT_FALSE(fs::exists(root / "d1/fort.91")) << "a second batch ran";
  EXPECT_TRUE(first_still_beside) << "a second batch took the first one's file";
  // Stopped, the first batch writes its own rows only.
  EXPECT_EQ(first.exit_status, 143) << first.standard_error;
  const auto table = testing::read_csv(read_file(root / summary_name));
  ASSERT_EQ(table.size(), 5U);
  EXPECT_EQ(rows_of(table, "slow").size(), 4U);
  EXPECT_FALSE(fs::exists(*first_beside)) << "put in place";

  const tool_result after = run_batch(root.path(), seconds[0].arguments);
  EXPECT_EQ(after.exit_status, 0) << after.standard_error;
  EXPECT_EQ(rows_of(testing::read_csv(read_file(root / summary_name)), "d1").size(), 4U);
}

// A batch killed (SIGKILL) leaves its file beside the summary; the next
// batch on that summary removes it, and any other file of that form of its
// user, but no other name, no link (nor what it names), no directory and
// no other user's file.
TEST(Batch, TheNextBatchRemovesTheFilesAKilledBatchLeftBesideItsSummary) {
  const scratch_dir root;
  prepare_directory(root / "slow", kind::named_pipe);
  prepare_directory(root / "d1", kind::complete);
  std::optional<fs::path> left;
  const tool_result killed = stopped_batch(
      root.path(), {"--summary", summary_name, "slow"},
      [&](pid_t) { return (left = file_beside(root.path(), summary_name)).has_value(); }, -1,
      SIGKILL);
  ASSERT_EQ(killed.signal, SIGKILL);
  ASSERT_TRUE(left && fs::exists(*left));

  write_file(root / "victim", "untouched\n");
  const auto plain = [](const fs::path& at) { write_file(at, "x"); };
  const struct {
    std::string name;
    std::function<void(const fs::path&)> make;
    bool removed;
  } planted[] = {
      {"summary.csv.k3J9xQ2aBc7Z.partial", plain, true},
      {"summary.csv.partial", plain, false},
      {"summary.csv.k3J9xQ2aBc7.partial", plain, false},
      {"summary.csv.k3J9xQ2aBc7Zq.partial", plain, false},
      {"summary.csv.k3J9xQ2a-c7Z.partial", plain, false},
      {"summary.csv.k3J9xQ2aBc7Z.partial~", plain, false},
      {"other.csv.k3J9xQ2aBc7Z.partial", plain, false},
      {"summary.csv.LinkToVictim.partial",
       [&](const fs::path& at) { fs::create_symlink(root / "victim", at); }, false},
      {"summary.csv.AnyDirectory.partial", [](const fs::path& at) { fs::create_directory(at); },
       false},
      // Only a superuser can give a file away; elsewhere it stays ours.
      {"summary.csv.OtherUsers00.partial",
       [&](const fs::path& at) {
         plain(at);
         if (geteuid() == 0) {
           ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
         }
       },
       geteuid() != 0},
  };
  for (const auto& p : planted) p.make(root / p.name);

  const tool_result next = run_batch(root.path(), {"--summary", summary_name, "d1"});
  EXPECT_EQ(next.exit_status, 0) << next.standard_error;
  EXPECT_FALSE(fs::exists(*left)) << "the killed batch's file stayed";
  for (const auto& p : planted) {
    EXPECT_EQ(fs::exists(fs::symlink_status(root / p.name)), !p.removed) << p.name;
  }
  EXPECT_EQ(read_file(root / "victim"), "untouched\n");
  EXPECT_EQ(rows_of(testing::read_csv(read_file(root / summary_name)), "d1").size(), 4U);
}

}  // namespace
}  // namespace sohc
