// Who writes a summary: one batch at a time, which holds its lock from its
// start to its end; a second batch (another block of the array, one that
// resumes, a join) on the same summary is refused at once and touches
// nothing.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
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
  const tool_result first = stopped_batch(
      root.path(), {"--from", "list", "--block", "1:0", "--summary", summary_name}, [&](pid_t) {
        first_beside = file_beside(root.path(), summary_name);
        if (!first_beside) return false;
        for (const auto& second : seconds)
          second_batches.push_back(run_batch(root.path(), second.arguments));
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

}  // namespace
}  // namespace sohc
