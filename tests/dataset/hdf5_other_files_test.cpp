#include "dataset/hdf5_other_files.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <netcdf.h>

#include <cstddef>
#include <filesystem>
#include <vector>

#include "common/grid.hpp"
#include "hostile_datasets.hpp"
#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::scratch_dir;

// Deep enough that a walk costing the square of the depth opens millions
// of links, while the netCDF library still opens the file in about a second.
constexpr std::size_t many_groups = 3000;
// The depth at which the things that name other files are hidden.
constexpr std::size_t hiding_depth = 2000;

hdf5_survey survey(const fs::path& path) {
  return survey_hdf5_file(path.c_str());
}

// The fixture as a netCDF-4 file with `depth` nested groups beside its
// fields (none for 0).
fs::path write_nested(const scratch_dir& dir, std::size_t depth) {
  fs::path path = dir / ("nested_" + std::to_string(depth) + ".nc");
  testing::write_dataset(path, testing::standard_variables(), testing::file_format::netcdf4);
  testing::add_nested_groups(path, depth);
  return path;
}

bool netcdf_opens(const fs::path& path) {
  int dataset = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &dataset) != NC_NOERR) return false;
  nc_close(dataset);
  return true;
}

TEST(Hdf5Survey, OpensEachNestedGroupOnceFromItsParent) {
  const scratch_dir dir;
  const hdf5_survey plain = survey(write_nested(dir, 0));
  const hdf5_survey nested = survey(write_nested(dir, many_groups));
  EXPECT_EQ(plain.verdict, hdf5_verdict::sound);
  EXPECT_EQ(nested.verdict, hdf5_verdict::sound);
  // The fixture's own objects, then one more for each group: no group is
  // reached twice, and each through the one link from its parent (a walk by
  // paths from the root resolves about 4.5 million links here).
  EXPECT_EQ(nested.objects_opened, plain.objects_opened + many_groups);
  EXPECT_EQ(nested.links_resolved, nested.objects_opened);
}

TEST(Hdf5Survey, FindsWhatNamesAnotherFileDeepInNestedGroups) {
  for (const testing::other_file_kind kind : testing::other_file_kinds) {
    SCOPED_TRACE(testing::name_of(kind));
    const scratch_dir dir;
    const fs::path path = dir / "sohc_all.nc";
    testing::write_dataset_naming_other_file(path, dir / "other", kind,
                                             std::vector<float>(grid_points), hiding_depth);
    const hdf5_survey found = survey(path);
    EXPECT_EQ(found.verdict, hdf5_verdict::names_other_files);
    EXPECT_LE(found.links_resolved, hiding_depth + 8);
  }
}

TEST(Hdf5Survey, AcceptsTheDeepestNestingTheLibraryIsLeftToOpenAndRefusesOneMore) {
  const scratch_dir dir;
  const fs::path deepest = write_nested(dir, deepest_group_depth);
  EXPECT_EQ(survey(deepest).verdict, hdf5_verdict::sound);
  EXPECT_TRUE(netcdf_opens(deepest));
  EXPECT_EQ(survey(write_nested(dir, deepest_group_depth + 1)).verdict,
            hdf5_verdict::nested_too_deep);
}

// Hard links that lead back to the root, to a group itself and twice to one
// group: the walk ends, and opens that group once.
TEST(Hdf5Survey, OpensAGroupThatManyLinksReachOnce) {
  const scratch_dir dir;
  const fs::path path = dir / "linked.h5";
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t group = H5Gcreate2(file, "a", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(group, 0);
  ASSERT_GE(H5Lcreate_hard(file, "/", group, "root", H5P_DEFAULT, H5P_DEFAULT), 0);
  ASSERT_GE(H5Lcreate_hard(group, ".", group, "itself", H5P_DEFAULT, H5P_DEFAULT), 0);
  ASSERT_GE(H5Lcreate_hard(group, ".", file, "b", H5P_DEFAULT, H5P_DEFAULT), 0);
  H5Gclose(group);
  H5Fclose(file);
  const hdf5_survey linked = survey(path);
  EXPECT_EQ(linked.verdict, hdf5_verdict::sound);
  EXPECT_EQ(linked.objects_opened, 1U);
}

TEST(Hdf5Survey, LeavesAFileThatIsNoHdf5FileToTheLibrary) {
  const scratch_dir dir;
  const fs::path path = dir / "sohc_all.nc";
  testing::write_dataset(path, testing::standard_variables());
  const hdf5_survey classic = survey(path);
  EXPECT_EQ(classic.verdict, hdf5_verdict::sound);
  EXPECT_EQ(classic.objects_opened, 0U);
}

}  // namespace
}  // namespace sohc
