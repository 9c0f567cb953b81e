// The dataset is read in a confined child process: every format the library
// reads gives the same bytes, and a reader that dies at any step ends the
// run with the dumps of the fields read so far, one line and status 3.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "byte_patch.hpp"
#include "common/exit_status.hpp"
#include "common/grid.hpp"
#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::file_format;
using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";
constexpr const char* stale = "left by an earlier run\n";
constexpr rlim_t reader_cpu_seconds = 10;

std::vector<testing::fixture_variable> standard_variables(bool unlimited) {
  auto variables = testing::standard_variables();
  for (auto& variable : variables) variable.unlimited_first = unlimited;
  return variables;
}

struct format_case {
  const char* name;
  file_format format;
  bool unlimited;
};

const format_case format_cases[] = {
    {"classic", file_format::classic, false},
    {"64-bit offset", file_format::offset64, false},
    {"64-bit data", file_format::cdf5, false},
    {"netCDF-4 classic model", file_format::netcdf4_classic_model, false},
    {"netCDF-4 deflate and shuffle, chunked", file_format::netcdf4_deflate, false},
    {"netCDF-4 contiguous", file_format::netcdf4_contiguous, false},
    {"netCDF-4 with an unlimited dimension", file_format::netcdf4, true},
};

TEST(SandboxedReading, GivesTheSameBytesForEveryFormat) {
  const std::string expected_statistics = testing::standard_statistics();
  for (const format_case& c : format_cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    fs::create_directory(dir / "data");
    testing::write_dataset(dir / "sohc_all.nc", standard_variables(c.unlimited), c.format);
    const testing::tool_result result = testing::run_tool(dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output + result.standard_error, "");
    for (int field = 0; field < 4; ++field) {
      EXPECT_EQ(read_file(dir / dump_names[field]), testing::standard_dump(field))
          << dump_names[field];
    }
    EXPECT_EQ(read_file(dir / statistics_path), expected_statistics);
  }
}

// The reader made to die (a trap, through the seam only test builds have).
struct death_case {
  const char* point;
  file_format format;
  int dumps_before;
  std::function<std::string(const fs::path&)> line;
};

const death_case death_cases[] = {
    {"before_open_report", file_format::classic, 0,
     [](const fs::path&) {
       return std::string("ncopen: filename \"sohc_all.nc\": NetCDF: Unknown file format\n");
     }},
    {"before_open_report", file_format::netcdf4_deflate, 0,
     [](const fs::path&) {
       return std::string("ncopen: filename \"sohc_all.nc\": NetCDF: HDF error\n");
     }},
    {"after_field_1", file_format::offset64, 1,
     [](const fs::path& p) {
       return "ncvarid: ncid " + std::to_string(testing::first_dataset_id(p)) +
              ": NetCDF: Unknown file format\n";
     }},
    {"after_field_1", file_format::netcdf4, 1,
     [](const fs::path& p) {
       return "ncvarid: ncid " + std::to_string(testing::first_dataset_id(p)) +
              ": NetCDF: HDF error\n";
     }},
    {"during_read_3", file_format::cdf5, 2,
     [](const fs::path&) { return std::string("NCVGT: : NetCDF: Unknown file format\n"); }},
    {"during_read_3", file_format::netcdf4_contiguous, 2,
     [](const fs::path&) { return std::string("NCVGT: : NetCDF: HDF error\n"); }},
};

TEST(SandboxedReading, EndsWithTheDumpsReadSoFarWhenTheReaderDies) {
  for (const death_case& c : death_cases) {
    SCOPED_TRACE(c.point + std::string(" ") + std::to_string(static_cast<int>(c.format)));
    const scratch_dir dir;
    fs::create_directory(dir / "data");
    const fs::path dataset = dir / "sohc_all.nc";
    testing::write_dataset(dataset, testing::standard_variables(), c.format);
    for (const char* name : dump_names) write_file(dir / name, stale);
    write_file(dir / statistics_path, stale);

    const testing::tool_result result =
        testing::run_program(SOHC_STATS_SEAMS_BINARY, dir.path(), {},
                             [&] { setenv("SOHC_TEST_READER_DEATH", c.point, 1); });
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_EQ(result.standard_error, c.line(dataset));
    EXPECT_EQ(read_file(dir / statistics_path), "");
    for (int field = 0; field < 4; ++field) {
      const std::string dump = read_file(dir / dump_names[field]);
      if (field < c.dumps_before) {
        EXPECT_EQ(dump, testing::standard_dump(field)) << dump_names[field];
      } else {
        EXPECT_EQ(dump, stale) << dump_names[field];
      }
    }
  }
}

// A run whose process group is stopped (a job suspended by its
// scheduler, a terminal's ^Z) for longer than the reader's wall-clock
// bound goes on as it would have when it is continued: the bound is on the
// time it ran. The reader's bound is lowered to 2 s, its read made to take
// a second; the group is stopped for 3 s while it reads.
TEST(SandboxedReading, AStoppedRunGoesOnWhenItIsContinued) {
  const scratch_dir dir;
  fs::create_directory(dir / "data");
  testing::write_dataset(dir / "sohc_all.nc", testing::standard_variables(), file_format::classic);
  const testing::tool_result result =
      testing::run_program(SOHC_STATS_SEAMS_BINARY, dir.path(), {}, [] {
        setenv("SOHC_TEST_READER_WALL_SECONDS", "2", 1);
        setenv("SOHC_TEST_READER_PAUSE", "after_field_1", 1);
        testing::stop_own_group(std::chrono::milliseconds(300), std::chrono::seconds(3));
      });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  for (int field = 0; field < 4; ++field) {
    EXPECT_EQ(read_file(dir / dump_names[field]), testing::standard_dump(field));
  }
  EXPECT_EQ(read_file(dir / statistics_path), testing::standard_statistics());
}

// A reader that dies once the last field is read has not computed every
// statistic yet: the run computes the rest and succeeds, with the same
// bytes as ever.
TEST(SandboxedReading, AReaderThatEndsAfterItsLastReadLeavesTheStatisticsToTheRun) {
  const scratch_dir dir;
  fs::create_directory(dir / "data");
  testing::write_dataset(dir / "sohc_all.nc", testing::standard_variables());
  const testing::tool_result result =
      testing::run_program(SOHC_STATS_SEAMS_BINARY, dir.path(), {},
                           [] { setenv("SOHC_TEST_READER_DEATH", "after_last_read", 1); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  for (int field = 0; field < 4; ++field) {
    EXPECT_EQ(read_file(dir / dump_names[field]), testing::standard_dump(field));
  }
  EXPECT_EQ(read_file(dir / statistics_path), testing::standard_statistics());
}

// Without the seam's variable the test build runs like the shipped one.
TEST(SandboxedReading, TestBuildRunsNormallyWithoutItsVariable) {
  const scratch_dir dir;
  fs::create_directory(dir / "data");
  testing::write_dataset(dir / "sohc_all.nc", testing::standard_variables());
  const testing::tool_result result = testing::run_program(SOHC_STATS_SEAMS_BINARY, dir.path(), {});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(dir / dump_names[3]), testing::standard_dump(3));
}

// One diagnostic line of a dataset step, whatever the library's text.
bool is_one_dataset_line(const std::string& text) {
  const bool one_line = text.size() > 1 && text.find('\n') == text.size() - 1;
  return one_line && (text.starts_with("ncopen: filename \"sohc_all.nc\": NetCDF: ") ||
                      text.starts_with("ncvarid: ncid ") || text.starts_with("NCVGT: : NetCDF: "));
}

// netCDF-4 files that once ended the tool by a signal inside HDF5, kept as
// the changes ("offset old new", hexadecimal bytes) that turn the sample
// dataset into them.
TEST(SandboxedReading, EndsWithOneLineOnNetcdf4FilesThatCrashedTheLibrary) {
  const scratch_dir dir;
  const fs::path sample = dir / "sample.nc";
  ASSERT_EQ(
      std::system(
          (std::string(SOHC_SAMPLE_GENERATOR) + " --format netcdf4 " + sample.string()).c_str()),
      0);
  const std::string intact = read_file(sample);
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(SOHC_FUZZ_CASES "/netcdf4_damage")) {
    SCOPED_TRACE(entry.path().filename().string());
    // The sample is written the same way every time by the same library.
    const std::string damaged = testing::apply_byte_patch(intact, read_file(entry.path()));
    ++cases;
    const scratch_dir run_dir;
    fs::create_directory(run_dir / "data");
    write_file(run_dir / "sohc_all.nc", damaged);
    // Built with the sanitizers, the library's memory lies elsewhere and one
    // of these files makes it spin instead of crash; the tool has no time
    // limit, so the test gives the run a CPU-time limit, which ends such a
    // reader by a signal like any crash.
    const testing::tool_result result = testing::run_tool_prepared(run_dir.path(), [] {
      const rlimit cpu{reader_cpu_seconds, reader_cpu_seconds};
      setrlimit(RLIMIT_CPU, &cpu);
    });
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_TRUE(is_one_dataset_line(result.standard_error)) << result.standard_error;
    EXPECT_EQ(read_file(run_dir / statistics_path), "");
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace sohc
