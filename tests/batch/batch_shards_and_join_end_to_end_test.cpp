// Parts of a list: its shards and blocks run apart cover it once, their
// summaries joined hold every directory once or say why not, and under a
// Slurm array the share follows the task.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// Shares of one list from the list file, joined with --join: every
// directory run exactly once, in the list's order, also with more shares
// than directories.
TEST(Batch, ShardsOfAListCoverItOnceAndTheirSummariesJoin) {
  const scratch_dir root;
  std::string list;
  constexpr int directories = 5;
  for (int k = 0; k < directories; ++k) {
    const std::string name = "run " + std::to_string(k);
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list.txt", list);
  for (const int shares : {3, 7}) {
    SCOPED_TRACE(shares);
    for (int k = 0; k < shares; ++k) {
      const std::string summary = "summary_" + std::to_string(k) + ".csv";
      const tool_result result = run_batch(
          root.path(), {"--from", "list.txt", "--shard",
                        std::to_string(k) + "/" + std::to_string(shares), "--summary", summary});
      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    }
    std::vector<std::string> arguments = {"--join", "list.txt"};
    for (int k = 0; k < shares; ++k) arguments.push_back("summary_" + std::to_string(k) + ".csv");
    const tool_result joined = run_batch(root.path(), arguments);
    ASSERT_EQ(joined.exit_status, 0) << joined.standard_error;
    const auto table = testing::read_csv(joined.standard_output);
    ASSERT_EQ(table.size(), 1U + 4 * directories);
    EXPECT_EQ(table[0], summary_header_names);
    for (std::size_t row = 1; row < table.size(); ++row) {
      EXPECT_EQ(table[row][directory_column], "run " + std::to_string((row - 1) / 4))
          << "in the list's order";
    }
    for (const auto& entry : fs::directory_iterator(root.path())) {
      if (entry.path().filename().string().starts_with("summary_")) fs::remove(entry.path());
    }
  }
}

// The summaries of a list's blocks joined: every directory once, in the
// list's order; a directory no summary holds, one held twice and a summary
// of another list each named, with status 1, and the joined summary still
// holds every directory of the list once.
TEST(Batch, JoinedSummariesHoldEveryDirectoryOnceOrSaySoWhy) {
  const scratch_dir root;
  std::string list;
  for (int k = 0; k < 5; ++k) {
    const std::string name = std::string("d").append(std::to_string(k));
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list", list);
  write_file(root / "other", "d0\nd1\n");
  std::vector<std::string> block_rows;  // of each block's summary, without its header
  for (int k = 0; k < 3; ++k) {
    const std::string summary = std::string("s").append(std::to_string(k)).append(".csv");
    ASSERT_EQ(run_batch(root.path(), {"--from", "list", "--block", "2:" + std::to_string(k),
                                      "--summary", summary})
                  .exit_status,
              0);
    const std::string text = read_file(root / summary);
    block_rows.push_back(text.substr(text.find('\n') + 1));
  }
  ASSERT_EQ(run_batch(root.path(), {"--from", "other", "--summary", "foreign.csv"}).exit_status, 0);
  // The second block again, without dumps: read otherwise than the others.
  ASSERT_EQ(run_batch(root.path(), {"--from", "list", "--block", "2:1", "--stats-only", "--summary",
                                    "stats-only.csv"})
                .exit_status,
            0);
  // s2's rows with an OSC sequence for their list: shown escaped, never raw.
  std::string hostile;
  for (std::string line : lines_of(read_file(root / "s2.csv"))) {
    const std::size_t list_cell = line.find(":sha256:");
    if (list_cell != std::string::npos) {
      const std::size_t start = line.rfind(',', list_cell) + 1;
      line.replace(start, line.find(',', list_cell) - start, "\x1b]0;owned\a");
    }
    hostile += line + '\n';
  }
  write_file(root / "hostile.csv", hostile);
  const std::string header = testing::read_file(root / "s0.csv")
                                 .substr(0, testing::read_file(root / "s0.csv").find('\n') + 1);
  const std::string whole = header + block_rows[0] + block_rows[1] + block_rows[2];
  const std::string last = "sohc_batch: --join: 5 directories from ";

  const struct {
    std::string name;
    std::vector<std::string> summaries;
    int status;
    std::vector<std::string> said;  // before the last line
    std::string counts;             // the last line after "from "
  } cases[] = {
      {"complete",
       {"s0.csv", "s1.csv", "s2.csv"},
       0,
       {},
       "3 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"in another order",
       {"s2.csv", "s0.csv", "s1.csv"},
       0,
       {},
       "3 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"a block missing",
       {"s0.csv", "s2.csv"},
       1,
       {"sohc_batch: --join: d2: in no summary", "sohc_batch: --join: d3: in no summary"},
       "2 summaries: 3 succeeded, 0 failed, 2 not run (2 in no summary)"},
      {"a block twice",
       {"s0.csv", "s1.csv", "s2.csv", "s1.csv"},
       1,
       {"sohc_batch: --join: \"s1.csv\" line 2: d2: held twice, the first kept",
        "sohc_batch: --join: \"s1.csv\" line 6: d3: held twice, the first kept"},
       "4 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"a summary of another list",
       {"s0.csv", "foreign.csv", "s1.csv", "s2.csv"},
       1,
       {"sohc_batch: --join: \"foreign.csv\" is a summary of another list (line 2: list " +
        testing::read_csv(read_file(root / "foreign.csv"))[1][list_column] + "; the list: " +
        testing::read_csv(read_file(root / "s0.csv"))[1][list_column] + "): left out"},
       "4 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"a summary read otherwise",
       {"s0.csv", "stats-only.csv", "s2.csv"},
       1,
       {"sohc_batch: --join: \"stats-only.csv\" is a summary read otherwise (line 2: reading "
        "decoded stats-only; the first summary's: decoded): left out",
        "sohc_batch: --join: d2: in no summary", "sohc_batch: --join: d3: in no summary"},
       "3 summaries: 3 succeeded, 0 failed, 2 not run (2 in no summary)"},
      {"a summary whose list is a terminal's control",
       {"s0.csv", "s1.csv", "hostile.csv"},
       1,
       {R"(sohc_batch: --join: "hostile.csv" is a summary of another list (line 2: list )"
        R"("\x1b]0;owned\x07"; the list: )" +
            testing::read_csv(read_file(root / "s0.csv"))[1][list_column] + "): left out",
        "sohc_batch: --join: d4: in no summary"},
       "3 summaries: 4 succeeded, 0 failed, 1 not run (1 in no summary)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--join", "list"};
    arguments.insert(arguments.end(), c.summaries.begin(), c.summaries.end());
    const tool_result joined = run_batch(root.path(), arguments);
    EXPECT_EQ(joined.exit_status, c.status);
    std::string said;
    for (const std::string& line : c.said) said += line + '\n';
    EXPECT_EQ(joined.standard_error, said + last + c.counts + '\n');
    // Every directory once, in the list's order: those no summary holds as
    // not run.
    const auto table = testing::read_csv(joined.standard_output);
    ASSERT_EQ(table.size(), 21U);
    for (std::size_t row = 1; row < table.size(); ++row) {
      const std::string directory = std::string("d").append(std::to_string((row - 1) / 4));
      EXPECT_EQ(table[row][directory_column], directory);
      const bool missing = joined.standard_error.find("--join: " + directory + ": in no summary") !=
                           std::string::npos;
      EXPECT_EQ(table[row][status_column], missing ? "" : "0");
      EXPECT_EQ(table[row][diagnostic_column], missing ? "not run" : "");
    }
    if (joined.standard_error.find(": in no summary\n") == std::string::npos) {
      EXPECT_EQ(joined.standard_output, whole);
    }
  }

  // Into a file, as a summary is written; a summary that is not there is
  // a usage error.
  const tool_result to_file = run_batch(
      root.path(), {"--join", "list", "--summary", "joined.csv", "s0.csv", "s1.csv", "s2.csv"});
  EXPECT_EQ(to_file.exit_status, 0);
  EXPECT_EQ(to_file.standard_output, "");
  EXPECT_EQ(read_file(root / "joined.csv"), whole);
  const tool_result not_there = run_batch(root.path(), {"--join", "list", "s0.csv", "s9.csv"});
  EXPECT_EQ(not_there.exit_status, 2);
  EXPECT_EQ(not_there.standard_error,
            "sohc_batch: cannot join the summary \"s9.csv\": No such file or directory\n");
}

// Under a Slurm array the share comes from the task's variables; the list
// can come from standard input.
TEST(Batch, SlurmShardFollowsTheArrayTask) {
  const scratch_dir root;
  std::string list;
  for (int k = 0; k < 4; ++k) {
    const std::string name = std::string("d").append(std::to_string(k));
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list.txt", list);
  // Task 5 of an array 4-6: the second share of three, d1 only.
  const tool_result result =
      run_batch(root.path(), {"--from", "-", "--shard", "slurm", "--summary", summary_name}, [&] {
        const int list_in = open((root / "list.txt").c_str(), O_RDONLY);
        dup2(list_in, 0);
        setenv("SLURM_ARRAY_TASK_ID", "5", 1);
        setenv("SLURM_ARRAY_TASK_MIN", "4", 1);
        setenv("SLURM_ARRAY_TASK_COUNT", "3", 1);
      });
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const auto table = testing::read_csv(read_file(root / summary_name));
  ASSERT_EQ(table.size(), 5U);
  EXPECT_EQ(rows_of(table, "d1").size(), 4U);
  for (const char* untouched : {"d0", "d2", "d3"}) {
    EXPECT_FALSE(fs::exists(root / untouched / "fort.91")) << untouched;
  }
}

}  // namespace
}  // namespace sohc
