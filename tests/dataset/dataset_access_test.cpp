/*
 * Writes netCDF files into a scratch directory, takes them through opening, variable lookup and
 * reading, and compares the grid or the returned status with what was written. The three access
 * calls depend on one another: the dataset id from the open serves the lookup, and both ids serve
 * the read. read_here runs them in that order and reports where it stopped, so a failure can be
 * tied to its step. The same window is used for each read, whatever the variable's shape. The last
 * test covers text attributes, where a long label has to be shortened.
 */
#include "dataset/dataset_access.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

using testing::file_format;
using testing::fixture_variable;
using testing::scratch_dir;

// Starts count from one and the fastest-varying dimension comes first, the reverse of the shapes
// below. {nx, ny, 1} therefore selects one record of 241 rows by 641 columns from a variable of
// shape {1, 241, 641}.
constexpr read_window window = {{1, 1, 1}, {nx, ny, 1}};

// Opens the dataset and reads one variable in this process; the status of
// the first step that failed, and which step it was.
enum class dataset_step { open, lookup, read };
// Success also carries the step read, so step alone does not tell whether the read worked; status
// has to be NC_NOERR.
struct outcome {
  dataset_step step;
  int status;
};
outcome read_here(const std::string& path, const char* variable_name, field_grid& grid) {
  int dataset_id = 0;
  // A failed open returns at once, as there is no dataset to close; the later exits close it
  // first.
  if (const int status = try_open_dataset(path.c_str(), dataset_id); status != NC_NOERR) {
    return {dataset_step::open, status};
  }
  int variable_id = 0;
  int status = try_lookup_variable(dataset_id, variable_name, variable_id);
  if (status != NC_NOERR) {
    // The lookup's status is already held in status, so closing here cannot replace it, and the
    // result of the close is dropped.
    nc_close(dataset_id);
    return {dataset_step::lookup, status};
  }
  status = try_read_variable(dataset_id, variable_id, window, grid);
  nc_close(dataset_id);
  return {dataset_step::read, status};
}

// A whole number that tells the elements of a row and of neighbouring rows
// apart, and that short, float and double all hold exactly.
double element_value(std::size_t k) {
  // Values run from -15000 to 15010, inside the range of a short. The pattern repeats after 30011
  // elements, which is no multiple of 641 or of a record. Element 154481, the first of a second
  // record, gives 4426 - 15000 = -10574 where the first record has -15000, so reading the wrong
  // record shows.
  return static_cast<double>(k % 30011) - 15000.0;
}

struct shape_case {
  const char* name;
  // Slowest-varying dimension first. With unlimited_first set, the first entry is the number of
  // records written and may be zero.
  std::vector<std::size_t> shape;
  file_format format;
  nc_type type;
  bool unlimited_first;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// shape_case; without it a failing parameter is printed as raw bytes.
void PrintTo(const shape_case& c, std::ostream* out) {
  *out << c.name;
}

// The result becomes part of the test's name, so the names in the table must be unique and made of
// letters, digits or underscores.
std::string shape_case_name(const ::testing::TestParamInfo<shape_case>& info) {
  return info.param.name;
}

class ReadFieldShapes : public ::testing::TestWithParam<shape_case> {};

TEST_P(ReadFieldShapes, FillsTheGridWithTheCornerBlockOfTheFirstRecord) {
  const shape_case& c = GetParam();
  const scratch_dir dir;
  const std::string path = (dir / "sohc_all.nc").string();
  fixture_variable variable{"sst", c.shape, c.type, c.unlimited_first, element_value};
  testing::write_dataset(path, {variable}, c.format);

  auto grid = std::make_unique<field_grid>();
  // Stops here on a failed read, since comparing a grid that was not filled would only add noise.
  ASSERT_EQ(read_here(path, "sst", *grid).status, NC_NOERR);

  // Element (0, j, i) of the variable lands at j * 641 + i of the grid.
  const std::size_t columns = c.shape.back();
  // The row length in the file and in the grid can differ. In LargerGrid, row 1 starts at element
  // 700 of the file but at 641 of the grid, so grid element 641 must hold 700 - 15000 = -14300.
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      ASSERT_EQ((*grid)[j * nx + i], static_cast<float>(element_value(j * columns + i)))
          << "i " << i << " j " << j;
    }
  }
}

// The cases vary the file format, the number of records, the grid size, the rank and the stored
// type. Those with more records or a larger grid check that the surplus is left out; short and
// double check the conversion to float.
INSTANTIATE_TEST_SUITE_P(
    Datasets, ReadFieldShapes,
    ::testing::Values(
        shape_case{"Classic", {1, 241, 641}, file_format::classic, NC_FLOAT, false},
        shape_case{"Offset64", {1, 241, 641}, file_format::offset64, NC_FLOAT, false},
        shape_case{"TwelveRecords", {12, 241, 641}, file_format::classic, NC_FLOAT, false},
        shape_case{"LargerGrid", {1, 300, 700}, file_format::classic, NC_FLOAT, false},
        shape_case{"TwoDimensions", {241, 641}, file_format::classic, NC_FLOAT, false},
        shape_case{"UnlimitedThreeRecords", {3, 241, 641}, file_format::offset64, NC_FLOAT, true},
        shape_case{"ShortConverted", {1, 241, 641}, file_format::classic, NC_SHORT, false},
        shape_case{"DoubleConverted", {1, 241, 641}, file_format::classic, NC_DOUBLE, false}),
    shape_case_name);

TEST(ReadField, LeavesValuesUnchangedWhateverTheAttributesSay) {
  const scratch_dir dir;
  const std::string path = (dir / "sohc_all.nc").string();
  // In single precision 9.96921e36 is netCDF's default fill value for floats. Even elements hold
  // it and odd ones hold -1, and both must come back as stored.
  fixture_variable variable{"ohc", {1, 241, 641}, NC_FLOAT, false, [](std::size_t k) {
                              return k % 2 == 0 ? 9.96921e36 : -1.0;
                            }};
  testing::write_dataset(path, {variable});
  auto grid = std::make_unique<field_grid>();
  ASSERT_EQ(read_here(path, "ohc", *grid).status, NC_NOERR);
  EXPECT_EQ((*grid)[0], 9.96921e36F);
  EXPECT_EQ((*grid)[1], -1.0F);
}

// Each dataset failure: the step that fails and the library's status.
struct failure_case {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // writes sohc_all.nc (or not)
  const char* variable;
  dataset_step step;
  // Positive for an error of the operating system, such as ENOENT, and negative for netCDF's own
  // codes.
  int status;
};

void write_variable(const std::filesystem::path& path, fixture_variable variable) {
  testing::write_dataset(path, {std::move(variable)});
}

const failure_case failure_cases[] = {
    {"MissingFile", [](const std::filesystem::path&) {}, "ohc", dataset_step::open, ENOENT},
    {"EmptyFile", [](const std::filesystem::path& p) { testing::write_file(p, ""); }, "ohc",
     dataset_step::open, NC_ENOTNC},
    {"TextFile",
     [](const std::filesystem::path& p) { testing::write_file(p, "ohc,sst,ssha,omld\n1,2,3,4\n"); },
     "ohc", dataset_step::open, NC_ENOTNC},
    {"VariableMissing",
     [](const std::filesystem::path& p) { write_variable(p, testing::standard_variable(0)); },
     "sst", dataset_step::lookup, NC_ENOTVAR},
    {"UpperCaseName",
     [](const std::filesystem::path& p) {
       // Variable names are case-sensitive in netCDF, so a lookup of "ohc" does not match this
       // one.
       write_variable(p, {"OHC", {1, 241, 641}, NC_FLOAT, false});
     },
     "ohc", dataset_step::lookup, NC_ENOTVAR},
    {"CharacterType",
     [](const std::filesystem::path& p) {
       // The type plays no part in the lookup; the failure comes at the read, because the library
       // does not convert text to numbers.
       write_variable(p, {"ohc", {1, 241, 641}, NC_CHAR, false});
     },
     "ohc", dataset_step::read, NC_ECHAR},
    {"SecondDimensionShort",
     [](const std::filesystem::path& p) {
       // The start is valid but 241 rows are asked of 240, hence the edge error and not the
       // coordinate error.
       write_variable(p, {"ohc", {1, 240, 641}, NC_FLOAT, false});
     },
     "ohc", dataset_step::read, NC_EEDGE},
    {"LastDimensionShort",
     [](const std::filesystem::path& p) {
       write_variable(p, {"ohc", {241, 640}, NC_FLOAT, false});
     },
     "ohc", dataset_step::read, NC_EEDGE},
    {"NoRecordWritten",
     [](const std::filesystem::path& p) {
       // With no record, the start itself is out of bounds, which the library reports differently
       // from a count that is too large.
       write_variable(p, {"ohc", {0, 241, 641}, NC_FLOAT, true});
     },
     "ohc", dataset_step::read, NC_EINVALCOORDS},
    {"DoubleBeyondSinglePrecision",
     [](const std::filesystem::path& p) {
       write_variable(p, {"ohc", {1, 241, 641}, NC_DOUBLE, false, [](std::size_t k) {
                            // Element 5000 is row 7, column 513, well inside the window; 1e300
                            // exceeds the largest float, about 3.4e38.
                            return k == 5000 ? 1e300 : 1.0;
                          }});
     },
     "ohc", dataset_step::read, NC_ERANGE},
    {"RankOne",
     [](const std::filesystem::path& p) {
       // 241 * 641 = 154481, as many values as the window takes: the right total does not make up
       // for the wrong rank.
       write_variable(p, {"ohc", {154481}, NC_FLOAT, false});
     },
     "ohc", dataset_step::read, NC_EEDGE},
    {"RankFour",
     [](const std::filesystem::path& p) {
       // One dimension more than the three the window describes.
       write_variable(p, {"ohc", {1, 1, 241, 641}, NC_FLOAT, false});
     },
     "ohc", dataset_step::read, NC_EMAXDIMS},
};

TEST(ReadField, FailsAtTheRightStepWithTheLibrarysStatus) {
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that no file of an earlier case is found where MissingFile
    // expects none.
    const scratch_dir dir;
    const std::filesystem::path path = dir / "sohc_all.nc";
    c.make(path);
    auto grid = std::make_unique<field_grid>();
    const outcome result = read_here(path.string(), c.variable, *grid);
    EXPECT_EQ(result.step, c.step);
    EXPECT_EQ(result.status, c.status) << nc_strerror(result.status);
  }
}

// A label longer than the place for it is cut before the character the cut
// falls in: what is kept is still whole UTF-8.
TEST(ReadTextAttribute, CutsALongLabelBetweenCharacters) {
  const scratch_dir dir;
  const std::filesystem::path path = dir / "labels.nc";
  // The only variable in the file, so its id is 0 in the attribute calls below.
  testing::write_dataset(path, {testing::standard_variable(0)});
  std::string label;
  // Two bytes each: the 255 bytes there is room for end in the middle of
  // the 128th character.
  for (int k = 0; k < 200; ++k) label += "\u00e9";
  int ncid = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  // An existing file opens in data mode; a new attribute needs define mode, which nc_close then
  // ends.
  ASSERT_EQ(nc_redef(ncid), NC_NOERR);
  ASSERT_EQ(nc_put_att_text(ncid, 0, "long_name", label.size(), label.data()), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);

  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  // Room for 255 bytes of text and the terminating zero.
  std::array<char, 256> text{};
  read_text_attribute(ncid, 0, "long_name", text);
  nc_close(ncid);
  const std::string kept(text.data());
  // 127 whole characters of two bytes make 254; a 255th byte would be half of the next character.
  EXPECT_EQ(kept, label.substr(0, 254));
}

}  // namespace
}  // namespace sohc
