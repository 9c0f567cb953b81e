// A dataset is hostile input: whatever it asks for, the reader reads the
// dataset and nothing else, within bounded time and memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exit_status.hpp"
#include "common/grid.hpp"
#include "hostile_datasets.hpp"
#include "scratch_dir.hpp"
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

}  // namespace
}  // namespace sohc
