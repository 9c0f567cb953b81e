// The tool started in unusual surroundings: standard streams closed, standard
// error a pipe without reader, a file-size limit. Each run ends with its own
// status, and no diagnostic ever lands in an output file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/exit_status.hpp"
#include "common/grid.hpp"
#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";
constexpr rlim_t file_size_limit = 1000 * 1024;  // below a dump's 1,560,259 bytes

enum class dataset { standard, none, without_ssha };

struct edge_case {
  const char* name;
  dataset input;
  std::function<void()> prepare;  // runs in the child just before the tool starts
  int status;
  std::string standard_error;  // what reaches a captured standard error
  int complete_dumps;          // dumps written in full; the rest absent
};

void close_descriptor(int descriptor) {
  close(descriptor);
}

// Standard error becomes the write end of a pipe whose read end is already
// closed: every write to it fails.
void broken_pipe_on_standard_error() {
  int ends[2];
  if (pipe(ends) != 0) _exit(127);
  close(ends[0]);
  dup2(ends[1], 2);
  close(ends[1]);
}

void limit_file_size() {
  const rlimit limit{file_size_limit, file_size_limit};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
}

const std::string no_dataset_line = "ncopen: filename \"sohc_all.nc\": No such file or directory\n";

const edge_case edge_cases[] = {
    {"standard input closed", dataset::standard, [] { close_descriptor(0); }, 0, "", 4},
    {"standard output closed", dataset::standard, [] { close_descriptor(1); }, 0, "", 4},
    {"standard error closed, success", dataset::standard, [] { close_descriptor(2); }, 0, "", 4},
    {"standard error closed, no dataset", dataset::none, [] { close_descriptor(2); }, 3, "", 0},
    {"standard error closed, no ssha", dataset::without_ssha, [] { close_descriptor(2); }, 3, "",
     2},
    {"all three closed, no dataset", dataset::none,
     [] {
       for (int descriptor = 0; descriptor <= 2; ++descriptor) close_descriptor(descriptor);
     },
     3, "", 0},
    {"standard error a broken pipe, no dataset", dataset::none, broken_pipe_on_standard_error, 3,
     "", 0},
    {"standard error a broken pipe, success", dataset::standard, broken_pipe_on_standard_error, 0,
     "", 4},
    {"file-size limit below a dump", dataset::standard, limit_file_size,
     code_of(exit_status::output_failure), "sohc_stats: cannot write \"fort.91\": File too large\n",
     0},
};

TEST(ProcessEdges, EndWithTheirOwnStatusAndKeepDiagnosticsOutOfOutputFiles) {
  for (const edge_case& c : edge_cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    fs::create_directory(dir / "data");
    auto variables = testing::standard_variables();
    if (c.input == dataset::without_ssha) variables.erase(variables.begin() + 2);
    if (c.input != dataset::none) testing::write_dataset(dir / "sohc_all.nc", variables);

    const testing::tool_result result = testing::run_tool_prepared(dir.path(), c.prepare);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.standard_error, c.standard_error);
    EXPECT_EQ(result.standard_output, "");

    const std::string statistics = read_file(dir / statistics_path);
    EXPECT_EQ(statistics.size(), c.status == 0 ? 340U : 0U);
    for (int field = 0; field < 4; ++field) {
      const fs::path dump = dir / dump_names[field];
      if (field < c.complete_dumps) {
        EXPECT_EQ(read_file(dump), testing::standard_dump(field)) << dump_names[field];
      } else if (field > c.complete_dumps || c.status != code_of(exit_status::output_failure)) {
        EXPECT_FALSE(fs::exists(dump)) << dump_names[field];
      }
    }
  }
}

// The write that crosses the limit stops at it: the dump holds what was
// written until then, and nothing else.
TEST(ProcessEdges, LeavesTheFailingDumpHoldingWhatWasWrittenUntilTheLimit) {
  const scratch_dir dir;
  fs::create_directory(dir / "data");
  testing::write_dataset(dir / "sohc_all.nc", testing::standard_variables());
  const testing::tool_result result = testing::run_tool_prepared(dir.path(), limit_file_size);
  ASSERT_EQ(result.exit_status, code_of(exit_status::output_failure));
  const std::string partial = read_file(dir / "fort.91");
  EXPECT_EQ(partial.size(), file_size_limit);
  EXPECT_EQ(partial, testing::standard_dump(0).substr(0, file_size_limit));
}

}  // namespace
}  // namespace sohc
