// The batch's last line, as a job's log shows it: the counts, and the
// first of the directories a stopped batch did not run.
#include "batch/progress_display.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "batch/standard_streams.hpp"
#include "scratch_dir.hpp"

namespace sohc::batch {
namespace {

// Gives back the whole log rather than its last line, so a caller's starts_with also checks that
// nothing was written before that line.
std::string last_line(std::size_t total, std::size_t done, std::optional<int> stopped_by,
                      const std::vector<std::string>& first_not_run) {
  const testing::scratch_dir dir;
  const std::string log = (dir / "log").string();
  FILE* file = std::fopen(log.c_str(), "w");
  {
    // Both streams share the descriptor of `file`. The inner scope destroys `progress`, then
    // `streams`, before fclose closes that descriptor.
    standard_streams streams({.output = fileno(file), .error = fileno(file)});
    progress_display progress(streams, total);
    for (std::size_t k = 0; k < done; ++k) {
      // The first run counted is the one failure: done = 2 gives 1 succeeded, 1 failed.
      progress.count(k == 0 ? run_result::failed : run_result::succeeded);
    }
    progress.finish(stopped_by, first_not_run);
  }
  std::fclose(file);
  return testing::read_file(log);
}

TEST(ProgressDisplay, TheLastLineNamesTheFirstDirectoriesNotRun) {
  const struct {
    std::size_t total;
    std::size_t done;
    std::optional<int> stopped_by;
    // Names as the line shows them, quotes and escapes included. Those beyond them are only
    // counted: 10 total - 2 done - 3 named gives "and 5 more", while 4 - 2 - 2 leaves none to add.
    std::vector<std::string> first_not_run;
    std::string line;  // up to the time
  } cases[] = {
      {3, 3, std::nullopt, {}, "sohc_batch: 3 directories: 2 succeeded, 1 failed, "},
      {4,
       2,
       SIGTERM,
       {"d2", "d3"},
       "sohc_batch: interrupted by SIGTERM: 4 directories: 1 succeeded, 1 failed, 2 not run "
       "(d2, d3), "},
      {10,
       2,
       SIGINT,
       {"d2", "d3", "\"d\\x07\""},
       "sohc_batch: interrupted by SIGINT: 10 directories: 1 succeeded, 1 failed, 8 not run "
       "(d2, d3, \"d\\x07\" and 5 more), "},
  };
  for (const auto& c : cases) {
    const std::string line = last_line(c.total, c.done, c.stopped_by, c.first_not_run);
    EXPECT_TRUE(line.starts_with(c.line)) << line;
    // The elapsed time differs between runs, so only the text on either side of it is compared.
    EXPECT_TRUE(line.ends_with(" s\n")) << line;
  }
}

}  // namespace
}  // namespace sohc::batch
