// A dataset is hostile input: whatever it asks for, the reader reads the
// dataset and nothing else, within bounded time and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_patch.hpp"
#include "common/exit_status.hpp"
#include "common/grid.hpp"
#include "dataset/hdf5_other_files.hpp"
#include "hostile_datasets.hpp"
#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

const char* const output_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};

// Values no field of the fixture holds, whose dump text ("  4242.25")
// would show if any reached an output.
std::vector<float> secret_values() {
  return std::vector<float>(grid_points, 4242.25F);
}

// Every file under `dir`, as one text.
std::string everything_under(const fs::path& dir) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) all += read_file(entry.path());
  }
  return all;
}

TEST(HostileDatasets, ADatasetThatNamesAnotherFileIsRefusedBeforeAnyDump) {
  for (const testing::other_file_kind kind : testing::other_file_kinds) {
    SCOPED_TRACE(testing::name_of(kind));
    const scratch_dir run;
    const scratch_dir elsewhere;
    fs::create_directory(run / "data");
    testing::write_dataset_naming_other_file(run / "sohc_all.nc", elsewhere / "secret", kind,
                                             secret_values());
    const testing::tool_result result = testing::run_tool(run.path());
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_EQ(result.standard_error, "ncopen: filename \"sohc_all.nc\": NetCDF: HDF error\n");
    for (const char* name : output_names) EXPECT_FALSE(fs::exists(run / name)) << name;
    EXPECT_EQ(read_file(run / "data/sohc_all_statistics.dat"), "");
    EXPECT_EQ(everything_under(run.path()).find("4242.25"), std::string::npos);
  }
}

// Thousands of groups nested beside the fields take the run no longer than
// the library takes to open them, and change nothing it writes.
TEST(HostileDatasets, ThousandsOfNestedGroupsBesideTheFieldsChangeNoOutput) {
  constexpr std::size_t groups = 3000;
  const scratch_dir run;
  fs::create_directory(run / "data");
  testing::write_dataset(run / "sohc_all.nc", testing::standard_variables(),
                         testing::file_format::netcdf4);
  testing::add_nested_groups(run / "sohc_all.nc", groups);
  const testing::tool_result result = testing::run_tool(run.path());
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  for (int field = 0; field < 4; ++field) {
    EXPECT_EQ(read_file(run / output_names[field]), testing::standard_dump(field))
        << output_names[field];
  }
  EXPECT_EQ(read_file(run / "data/sohc_all_statistics.dat"), testing::standard_statistics());
}

// However deep among nested groups the dataset names another file, the
// run refuses it as it refuses one that names it at the root.
TEST(HostileDatasets, ADatasetThatNamesAnotherFileDeepInNestedGroupsIsRefused) {
  constexpr std::size_t depth = 2000;
  for (const testing::other_file_kind kind : testing::other_file_kinds) {
    SCOPED_TRACE(testing::name_of(kind));
    const scratch_dir run;
    const scratch_dir elsewhere;
    fs::create_directory(run / "data");
    testing::write_dataset_naming_other_file(run / "sohc_all.nc", elsewhere / "secret", kind,
                                             secret_values(), depth);
    const testing::tool_result result = testing::run_tool(run.path());
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_EQ(result.standard_error, "ncopen: filename \"sohc_all.nc\": NetCDF: HDF error\n");
    for (const char* name : output_names) EXPECT_FALSE(fs::exists(run / name)) << name;
    EXPECT_EQ(read_file(run / "data/sohc_all_statistics.dat"), "");
  }
}

// Groups nested deeper than any writer nests them are refused in the same
// words, before the library spends its time on them.
TEST(HostileDatasets, GroupsNestedTooDeepAreRefusedBeforeAnyDump) {
  const scratch_dir run;
  fs::create_directory(run / "data");
  testing::write_dataset(run / "sohc_all.nc", testing::standard_variables(),
                         testing::file_format::netcdf4);
  testing::add_nested_groups(run / "sohc_all.nc", deepest_group_depth + 1);
  const testing::tool_result result = testing::run_tool(run.path());
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_EQ(result.standard_error, "ncopen: filename \"sohc_all.nc\": NetCDF: HDF error\n");
  for (const char* name : output_names) EXPECT_FALSE(fs::exists(run / name)) << name;
  EXPECT_EQ(read_file(run / "data/sohc_all_statistics.dat"), "");
}

// A chunk that inflates far beyond its declared size: the reader's memory
// bound (lowered for the test through its seam) ends the read, and the
// reader never holds more than the bound.
TEST(HostileDatasets, ADeflateBombEndsTheReadWithinTheMemoryBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime reserves terabytes of address space, so a "
                  "reader built with it runs without its memory bound";
#endif
  constexpr long long bound_mib = 256;
  const scratch_dir run;
  fs::create_directory(run / "data");
  testing::write_deflate_bomb(run / "sohc_all.nc", 1024);
  const testing::tool_result result = testing::run_program(
      SOHC_STATS_SEAMS_BINARY, run.path(), {},
      [] { setenv("SOHC_TEST_READER_MEMORY_MIB", std::to_string(bound_mib).c_str(), 1); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_TRUE(result.standard_error.starts_with("NCVGT: : NetCDF: ")) << result.standard_error;
  EXPECT_FALSE(fs::exists(run / "fort.91"));
  // Every process this test has waited for, the reader among them (its
  // owner waited for it), stayed below the bound.
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, bound_mib * 1024);
}

// A dataset on which the library spins for ever (a damaged netCDF-4 file,
// kept as the byte that turns the sample into it): the reader's CPU-time
// bound, lowered for the test, ends the run with the line of the step
// under way.
TEST(HostileDatasets, ASpinningReadEndsAtTheCpuTimeBound) {
  const scratch_dir run;
  fs::create_directory(run / "data");
  const fs::path sample = run / "sample.nc";
  ASSERT_EQ(
      std::system(
          (std::string(SOHC_SAMPLE_GENERATOR) + " --format netcdf4 " + sample.string()).c_str()),
      0);
  testing::write_file(
      run / "sohc_all.nc",
      testing::apply_byte_patch(read_file(sample),
                                read_file(SOHC_FUZZ_CASES "/netcdf4_spin/spin_3973.txt")));
  fs::remove(sample);
  const testing::tool_result result =
      testing::run_program(SOHC_STATS_SEAMS_BINARY, run.path(), {},
                           [] { setenv("SOHC_TEST_READER_CPU_SECONDS", "2", 1); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_EQ(result.standard_error, "NCVGT: : NetCDF: HDF error\n");
  EXPECT_FALSE(fs::exists(run / "fort.91"));
  EXPECT_EQ(read_file(run / "data/sohc_all_statistics.dat"), "");
}

}  // namespace
}  // namespace sohc
