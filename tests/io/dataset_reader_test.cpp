/*
 * Checks the reader that returns no status: open_dataset hands its result straight to read_field,
 * which fills the grid, and a failure ends the process with a message. Successful reads therefore
 * run in the test process and compare the grid with the values written. Failures run in a child
 * process, where the exit status and the whole of standard error are compared. Each failure case
 * first makes its own file, then names the variable to read and the message expected.
 */
#include "io/dataset_reader.hpp"

#include <gtest/gtest.h>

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

// Start and count, one-based and with the fastest dimension first, so nx stands before ny although
// the shapes below end with the columns.
constexpr read_window window = {{1, 1, 1}, {nx, ny, 1}};

// A whole number that tells the elements of a row and of neighbouring rows
// apart, and that short, float and double all hold exactly.
double element_value(std::size_t k) {
  // Element 0 gives -15000 and element 641, just below it in the next row, gives -14359. The value
  // of element 0 returns only at element 30011, in row 46 and column 525, so a shift by a few rows
  // or columns cannot go unnoticed.
  return static_cast<double>(k % 30011) - 15000.0;
}

struct shape_case {
  const char* name;
  std::vector<std::size_t> shape;
  file_format format;
  nc_type type;
  // Makes the first dimension unlimited; shape[0] is then the number of records.
  bool unlimited_first;
};

// Has to be in the same namespace as shape_case for GoogleTest to find it when it prints a failing
// parameter.
void PrintTo(const shape_case& c, std::ostream* out) {
  *out << c.name;
}

// GoogleTest builds the full test name from this, so two cases must not share a name, and a name
// must not contain spaces.
std::string shape_case_name(const ::testing::TestParamInfo<shape_case>& info) {
  return info.param.name;
}

// Has no state of its own; it only gives the test its parameter.
class ReadFieldShapes : public ::testing::TestWithParam<shape_case> {};

TEST_P(ReadFieldShapes, FillsTheGridWithTheCornerBlockOfTheFirstRecord) {
  const shape_case& c = GetParam();
  const scratch_dir dir;
  const std::string path = (dir / "sohc_all.nc").string();
  fixture_variable variable{"sst", c.shape, c.type, c.unlimited_first, element_value};
  testing::write_dataset(path, {variable}, c.format);

  auto grid = std::make_unique<field_grid>();
  // There is no status to check: a failure in either call ends the whole test program instead of
  // failing this one test.
  read_field(open_dataset(path.c_str()), "sst", window, *grid);

  // Element (0, j, i) of the variable lands at j * 641 + i of the grid.
  const std::size_t columns = c.shape.back();
  // In LargerGrid the last grid element, 154480, comes from file element 240 * 700 + 640 = 168640,
  // whose value is 18585 - 15000 = 3585. Taking the grid's own row length for the file would give
  // another value.
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      // Stops at the first difference, since a misplaced row would otherwise be reported for
      // thousands of elements.
      ASSERT_EQ((*grid)[j * nx + i], static_cast<float>(element_value(j * columns + i)))
          << "i " << i << " j " << j;
    }
  }
}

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
  // Alternates the default fill value of floats, to single precision, with -1, so replacing or
  // scaling either one would show in the first two elements.
  fixture_variable variable{"ohc", {1, 241, 641}, NC_FLOAT, false, [](std::size_t k) {
                              return k % 2 == 0 ? 9.96921e36 : -1.0;
                            }};
  testing::write_dataset(path, {variable});
  auto grid = std::make_unique<field_grid>();
  read_field(open_dataset(path.c_str()), "ohc", window, *grid);
  EXPECT_EQ((*grid)[0], 9.96921e36F);
  EXPECT_EQ((*grid)[1], -1.0F);
}

// Each dataset failure: one line on standard error, exit status 3.
struct failure_case {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // writes sohc_all.nc (or not)
  const char* variable;
  // GoogleTest accepts a match anywhere in the output, so the ^ and $ are what rule out further
  // text before or after the line.
  const char* message;  // an extended regular expression for the whole of standard error
};

void write_variable(const std::filesystem::path& path, fixture_variable variable) {
  testing::write_dataset(path, {std::move(variable)});
}

// The start of each message names the step that failed: ncopen, ncvarid or NCVGT. The directory
// and the ncid vary from run to run and are matched by patterns; the plus sign in "Start+count" is
// escaped because it is an operator in the expression.
const failure_case failure_cases[] = {
    {"MissingFile", [](const std::filesystem::path&) {}, "ohc",
     "^ncopen: filename \"[^\"]*/sohc_all.nc\": No such file or directory\n$"},
    {"EmptyFile", [](const std::filesystem::path& p) { testing::write_file(p, ""); }, "ohc",
     "^ncopen: filename \"[^\"]*/sohc_all.nc\": NetCDF: Unknown file format\n$"},
    {"TextFile",
     [](const std::filesystem::path& p) { testing::write_file(p, "ohc,sst,ssha,omld\n1,2,3,4\n"); },
     "ohc", "^ncopen: filename \"[^\"]*/sohc_all.nc\": NetCDF: Unknown file format\n$"},
    {"VariableMissing",
     [](const std::filesystem::path& p) { write_variable(p, testing::standard_variable(0)); },
     "sst", "^ncvarid: ncid [0-9]+: NetCDF: Variable not found\n$"},
    {"UpperCaseName",
     [](const std::filesystem::path& p) {
       // Differs from the name asked for only in case, which is enough for the lookup to fail.
       write_variable(p, {"OHC", {1, 241, 641}, NC_FLOAT, false});
     },
     "ohc", "^ncvarid: ncid [0-9]+: NetCDF: Variable not found\n$"},
    {"CharacterType",
     [](const std::filesystem::path& p) {
       // Found by name like any other variable; only the read notices that characters cannot
       // become floats.
       write_variable(p, {"ohc", {1, 241, 641}, NC_CHAR, false});
     },
     "ohc", "^NCVGT: : NetCDF: Attempt to convert between text & numbers\n$"},
    {"SecondDimensionShort",
     [](const std::filesystem::path& p) {
       write_variable(p, {"ohc", {1, 240, 641}, NC_FLOAT, false});
     },
     "ohc", "^NCVGT: : NetCDF: Start\\+count exceeds dimension bound\n$"},
    {"LastDimensionShort",
     [](const std::filesystem::path& p) {
       // Without a record dimension the shape is rows by columns, and 640 columns are one fewer
       // than the window takes.
       write_variable(p, {"ohc", {241, 640}, NC_FLOAT, false});
     },
     "ohc", "^NCVGT: : NetCDF: Start\\+count exceeds dimension bound\n$"},
    {"NoRecordWritten",
     [](const std::filesystem::path& p) {
       // Zero records make even the first index invalid, so the message speaks of the index and
       // not of start and count.
       write_variable(p, {"ohc", {0, 241, 641}, NC_FLOAT, true});
     },
     "ohc", "^NCVGT: : NetCDF: Index exceeds dimension bound\n$"},
    {"DoubleBeyondSinglePrecision",
     [](const std::filesystem::path& p) {
       write_variable(p, {"ohc", {1, 241, 641}, NC_DOUBLE, false, [](std::size_t k) {
                            // A single value too large for a float, among 154481, is enough to
                            // make the read fail.
                            return k == 5000 ? 1e300 : 1.0;
                          }});
     },
     "ohc", "^NCVGT: : NetCDF: Numeric conversion not representable\n$"},
    {"RankOne",
     [](const std::filesystem::path& p) {
       // Holds exactly 241 * 641 values, but in one dimension, which the window does not fit.
       write_variable(p, {"ohc", {154481}, NC_FLOAT, false});
     },
     "ohc", "^NCVGT: : NetCDF: Start\\+count exceeds dimension bound\n$"},
    {"RankFour",
     [](const std::filesystem::path& p) {
       write_variable(p, {"ohc", {1, 1, 241, 641}, NC_FLOAT, false});
     },
     "ohc", "^NCVGT: : NetCDF: NC_MAX_DIMS exceeded\n$"},
};

// EXPECT_EXIT runs the read in a child process, so its exit does not end the test program, and the
// loop goes on to the next case even after a mismatch.
TEST(ReadFieldDeathTest, ReportsEachDatasetFailureInOneLineWithStatusThree) {
  for (const failure_case& c : failure_cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    const std::filesystem::path path = dir / "sohc_all.nc";
    // The file is made before the child process starts, so the statement under test contains only
    // the open and the read.
    c.make(path);
    // Serves only as a target for the read; its contents are not looked at, since the process that
    // would fill it ends.
    auto grid = std::make_unique<field_grid>();
    EXPECT_EXIT(read_field(open_dataset(path.c_str()), c.variable, window, *grid),
                ::testing::ExitedWithCode(dataset_failure_status), c.message);
  }
}

}  // namespace
}  // namespace sohc
