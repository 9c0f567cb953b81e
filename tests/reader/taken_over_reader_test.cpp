// A dataset that takes its reader over: the tests' filter plugin
// (tests/plugins/hostile_filter.cpp) runs code inside the reader once it
// has confined itself, as a hostile file's would through a library bug.
// In every program such a dataset reads nothing but itself, holds no run
// past the reader's bounds, and reaches no other directory's outputs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/grid.hpp"
#include "netcdf_fixture.hpp"
#include "reference_format.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

const char* const output_names[] = {"fort.91", "fort.92", "fort.93", "fort.94",
                                    "data/sohc_all_statistics.dat"};
constexpr const char* hdf_error_line = "NCVGT: : NetCDF: HDF error\n";
// Longer than any run here takes, far shorter than a test may hang.
constexpr unsigned int test_alarm_seconds = 60;

// A directory whose dataset's ohc is decoded by the tests' plugin.
void make_hostile(const fs::path& dir) {
  fs::create_directories(dir / "data");
  auto variables = testing::standard_variables();
  variables[0].filter = testing::test_filter;
  testing::write_dataset(dir / "sohc_all.nc", variables, testing::file_format::netcdf4);
}

void make_plain(const fs::path& dir) {
  fs::create_directories(dir / "data");
  testing::write_dataset(dir / "sohc_all.nc", testing::standard_variables(),
                         testing::file_format::netcdf4);
}

// What sohc_stats alone writes in a directory of make_plain.
void expect_outputs_of_a_run_alone(const fs::path& dir) {
  for (int field = 0; field < 4; ++field) {
    EXPECT_EQ(read_file(dir / output_names[field]), testing::standard_dump(field))
        << dir / output_names[field];
  }
  EXPECT_EQ(read_file(dir / output_names[4]), testing::standard_statistics()) << dir;
}

// Every file under `dir`, as one text.
std::string everything_under(const fs::path& dir) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) all += read_file(entry.path());
  }
  return all;
}

// Standard error without sohc_quicklook's warnings of fields that hold what
// sohc_stats does not expect: the bytes the plugin hands the reader as ohc
// may well hold NaN.
std::string without_notes(const std::string& text, const fs::path& dir) {
  const std::string warning = "sohc_quicklook: " + fs::canonical(dir).string() + ": ";
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(warning)) kept += line + '\n';
  }
  return kept;
}

// A program run with the plugin where the reader finds it, in `mode`.
struct plugin_run {
  std::string mode;
  std::string wall_seconds = {};  // the reader's wall-clock bound, lowered; empty: as built
};

tool_result run_with_plugin(const std::string& binary, const fs::path& dir,
                            const std::vector<std::string>& arguments, const plugin_run& run) {
  return testing::run_program(binary, dir, arguments, [&] {
    setenv("HDF5_PLUGIN_PATH", testing::test_filter_directory, 1);
    setenv("SOHC_TEST_FILTER", run.mode.c_str(), 1);
    if (!run.wall_seconds.empty()) {
      setenv("SOHC_TEST_READER_WALL_SECONDS", run.wall_seconds.c_str(), 1);
    }
    alarm(test_alarm_seconds);
  });
}

struct program_case {
  const char* name;
  std::string binary;
  std::string seams_binary;  // the same beside the tests' build of the reader
};

std::vector<program_case> programs() {
  return {{"sohc_stats", SOHC_STATS_BINARY, SOHC_STATS_SEAMS_BINARY},
          {"sohc_quicklook", SOHC_QUICKLOOK_BINARY, SOHC_QUICKLOOK_SEAMS_BINARY}};
}

// The root of a batch's list: the hostile directory, another listed
// dataset, an entry whose dataset is a symbolic link to a directory that
// holds a secret file, and that directory.
struct listed_root {
  scratch_dir root;
  listed_root() {
    make_hostile(root / "hostile");
    make_plain(root / "victim");
    fs::create_directories(root / "linked/data");
    fs::create_directories(root / "treasure");
    testing::write_file(root / "treasure/secret", secret_bytes());
    fs::create_directory_symlink(root / "treasure", root / "linked/sohc_all.nc");
  }
  // A field of values no fixture holds, whose dump text would show.
  static std::string secret_bytes() {
    const std::vector<float> values(grid_points, 4242.25F);
    return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)};
  }
};

TEST(TakenOverReader, ReadsNothingButItsOwnDataset) {
  struct read_case {
    const char* name;
    std::string path;  // relative to the list's root; absolute as it is
    bool readable;
  };
  const read_case cases[] = {
      // The vehicle works: the dataset's own file is there to be read.
      {"its own dataset", "hostile/sohc_all.nc", true},
      {"another dataset of the list", "victim/sohc_all.nc", false},
      {"a file behind an entry that links to a directory", "linked/sohc_all.nc/secret", false},
      {"a file of the system", "/etc/passwd", false},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const program_case& program : programs()) {
      SCOPED_TRACE(program.name);
      const listed_root list;
      const std::string mode = "read:" + (list.root.path() / c.path).string();
      const tool_result result =
          run_with_plugin(program.binary, list.root / "hostile", {}, {.mode = mode});
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_status, c.readable ? 0 : 3);
      EXPECT_EQ(without_notes(result.standard_error, list.root / "hostile"),
                c.readable ? "" : hdf_error_line);
    }
    const listed_root list;
    const std::string mode = "read:" + (list.root.path() / c.path).string();
    const tool_result batch =
        run_with_plugin(SOHC_BATCH_BINARY, list.root.path(),
                        {"-j", "1", "hostile", "victim", "linked"}, {.mode = mode});
    EXPECT_EQ(batch.signal, 0);
    EXPECT_EQ(batch.exit_status, 1) << "the linked entry's dataset is a directory";
    EXPECT_EQ(
        batch.standard_error.find("sohc_batch: hostile: status 3: NCVGT: : NetCDF: HDF error"),
        c.readable ? std::string::npos : 0)
        << batch.standard_error;
    expect_outputs_of_a_run_alone(list.root / "victim");
    EXPECT_EQ(everything_under(list.root / "hostile").find("4242.25"), std::string::npos);
    EXPECT_EQ(everything_under(list.root / "victim").find("4242.25"), std::string::npos);
  }
}

// A reader blocked for ever uses no CPU time: the owner's wall-clock bound
// (lowered through the tests' build of the reader) ends the run as a dead
// reader's, and a batch goes on with its next directory.
TEST(TakenOverReader, NoRunOutlastsTheReadersWallClockBound) {
  const plugin_run blocked = {.mode = "block", .wall_seconds = "2"};
  for (const program_case& program : programs()) {
    SCOPED_TRACE(program.name);
    const scratch_dir dir;
    make_hostile(dir.path());
    const tool_result result = run_with_plugin(program.seams_binary, dir.path(), {}, blocked);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.standard_error, hdf_error_line);
  }
  const scratch_dir root;
  make_hostile(root / "hostile");
  make_plain(root / "plain");
  const tool_result batch = run_with_plugin(SOHC_BATCH_SEAMS_BINARY, root.path(),
                                            {"-j", "1", "hostile", "plain"}, blocked);
  EXPECT_EQ(batch.signal, 0);
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_TRUE(batch.standard_error.starts_with(
      "sohc_batch: hostile: status 3: NCVGT: : NetCDF: HDF error\n"))
      << batch.standard_error;
  expect_outputs_of_a_run_alone(root / "plain");
}

// A dataset that owns its reader and says its run succeeded, then waits to
// serve the runs after it, as it would a reader kept for them: each later
// directory is read by a reader of its own and comes out as a run alone
// writes it.
TEST(TakenOverReader, LeavesTheNextDirectoriesAsRunsAloneWriteThem) {
  const scratch_dir root;
  make_hostile(root / "hostile");
  make_plain(root / "next");
  make_plain(root / "after");
  const tool_result batch = run_with_plugin(
      SOHC_BATCH_BINARY, root.path(), {"-j", "1", "hostile", "next", "after"}, {.mode = "forge"});
  EXPECT_EQ(batch.signal, 0);
  // What the forged run itself comes to is its own directory's affair.
  EXPECT_EQ(batch.standard_error.find("next"), std::string::npos) << batch.standard_error;
  EXPECT_EQ(batch.standard_error.find("after"), std::string::npos) << batch.standard_error;
  expect_outputs_of_a_run_alone(root / "next");
  expect_outputs_of_a_run_alone(root / "after");
}

// A run finds nothing of the run before it in the memory its reader shares
// with its owner: the plugin hands the reader, as the hostile directory's
// ohc, what lies where ohc's values lie before the run writes them, which
// after the directory before would be that directory's ohc.
TEST(TakenOverReader, FindsNothingOfTheRunBeforeInTheMemoryItShares) {
  const scratch_dir root;
  make_plain(root / "before");
  make_hostile(root / "hostile");
  const tool_result batch = run_with_plugin(SOHC_BATCH_BINARY, root.path(),
                                            {"-j", "1", "before", "hostile"}, {.mode = "leftover"});
  EXPECT_EQ(batch.signal, 0);
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  expect_outputs_of_a_run_alone(root / "before");
  EXPECT_NE(read_file(root / "hostile/fort.91"), testing::standard_dump(0))
      << "the hostile run took the directory before's ohc";
  EXPECT_EQ(read_file(root / "hostile/fort.91"),
            testing::reference_dump(std::vector<float>(grid_points, 0.0F)))
      << "the memory is not cleared before the run";
}

// Nor what a run left whose reader died: a batch's worker goes on after it
// with a new reader program on the same memory, whose first run would find
// there the dying run's ohc, read before its sst crashed the reader.
TEST(TakenOverReader, FindsNothingOfARunWhoseReaderDied) {
  const scratch_dir root;
  fs::create_directories(root / "dying/data");
  auto variables = testing::standard_variables();
  variables[1].filter = testing::test_filter;
  variables[1].filter_parameters = {1};  // the plugin's trap
  testing::write_dataset(root / "dying/sohc_all.nc", variables, testing::file_format::netcdf4);
  make_hostile(root / "hostile");
  const tool_result batch = run_with_plugin(SOHC_BATCH_BINARY, root.path(),
                                            {"-j", "1", "dying", "hostile"}, {.mode = "leftover"});
  EXPECT_EQ(batch.signal, 0);
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_TRUE(
      batch.standard_error.starts_with("sohc_batch: dying: status 3: NCVGT: : NetCDF: HDF error\n"))
      << batch.standard_error;
  // Told apart by a truth, not shown: each dump is 1.5 MB of text.
  const std::string taken = read_file(root / "hostile/fort.91");
  EXPECT_FALSE(taken == testing::standard_dump(0)) << "the hostile run took the dying run's ohc";
  EXPECT_TRUE(taken == testing::reference_dump(std::vector<float>(grid_points, 0.0F)))
      << "the memory is not cleared before the new reader's first run";
}

// The filter plugins come from the directories the user names, absolute,
// and never from among the data: a plugin the library would load from a
// relative entry of the path (for ".", the dataset's own directory) or from
// a directory that holds the data is never loaded, and the run says why.
TEST(TakenOverReader, LoadsPluginsOnlyFromTheUsersDirectoriesApartFromTheData) {
  const scratch_dir root;
  make_plain(root / "run");
  fs::copy_file(fs::path(testing::test_filter_directory) / "libsohc_test_filter.so",
                root / "run/libpwn.so");
  const fs::path marker = root / "loaded";
  const std::string run = fs::canonical(root / "run").string();
  const std::string top = fs::canonical(root.path()).string();
  struct plugin_case {
    const char* name;
    std::string binary;
    fs::path where;
    std::vector<std::string> arguments;
    std::string plugin_path;
    int status;
    std::string said;
  };
  const plugin_case cases[] = {
      {"the dataset's own directory, relative",
       SOHC_STATS_BINARY,
       root / "run",
       {},
       ".",
       3,
       "sohc_stats: cannot load the filter plugins: \".\" in HDF5_PLUGIN_PATH is not an "
       "absolute directory\n"},
      {"a relative entry after others",
       SOHC_QUICKLOOK_BINARY,
       root / "run",
       {},
       "/nowhere:plug",
       3,
       "sohc_quicklook: cannot load the filter plugins: \"plug\" in HDF5_PLUGIN_PATH is not an "
       "absolute directory\n"},
      {"the dataset's own directory",
       SOHC_STATS_BINARY,
       root / "run",
       {},
       run,
       3,
       "sohc_stats: cannot load the filter plugins: the plugin directory \"" + run +
           "\" holds the working directory\n"},
      {"a directory above a batch's entry",
       SOHC_BATCH_BINARY,
       root.path(),
       {"run"},
       top,
       2,
       "sohc_batch: the plugin directory \"" + top +
           "\" (HDF5_PLUGIN_PATH) holds the entry \"run\": no plugin is loaded from among the "
           "data (see sohc_batch --help)\n"},
      {"a relative entry for a batch",
       SOHC_BATCH_BINARY,
       root.path(),
       {"run"},
       "plug",
       2,
       "sohc_batch: \"plug\" in HDF5_PLUGIN_PATH is not an absolute directory (see sohc_batch "
       "--help)\n"},
  };
  for (const plugin_case& c : cases) {
    SCOPED_TRACE(c.name);
    const tool_result result = testing::run_program(c.binary, c.where, c.arguments, [&] {
      setenv("HDF5_PLUGIN_PATH", c.plugin_path.c_str(), 1);
      setenv("SOHC_TEST_PLUGIN_LOADED", marker.c_str(), 1);
      alarm(test_alarm_seconds);
    });
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.standard_error, c.said);
    EXPECT_FALSE(fs::exists(marker)) << "a plugin was loaded";
    EXPECT_FALSE(fs::exists(root / "run/fort.91"));
  }
}

// A run's file rules cover no plugin directory: the plugins are loaded and
// their filters registered before any run, and a file beside them is as
// closed to a run as any other.
TEST(TakenOverReader, ReadsNothingBesideThePlugins) {
  const fs::path beside = fs::path(testing::test_filter_directory) /
                          ("beside_the_plugins." + std::to_string(::getpid()));
  testing::write_file(beside, listed_root::secret_bytes());
  const scratch_dir root;
  make_hostile(root / "hostile");
  const tool_result result =
      run_with_plugin(SOHC_STATS_BINARY, root / "hostile", {}, {.mode = "read:" + beside.string()});
  fs::remove(beside);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.standard_error, hdf_error_line);
  EXPECT_EQ(everything_under(root / "hostile").find("4242.25"), std::string::npos);
}

}  // namespace
}  // namespace sohc
