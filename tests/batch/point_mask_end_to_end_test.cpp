// Masks (--mask [FILE:]VAR): a point counts only where the mask is
// non-zero and not missing after its own decoding (a sea fraction packed
// as CMIP stores it, with a _FillValue), from the dataset or a file of its
// own; checked against the statistics the test computes itself over the
// points kept, unweighted and weighted. A mask of another shape than the
// field is refused with both shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "cf_fixture.hpp"
#include "common/grid.hpp"
#include "csv_reading.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_attribute;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

// Row centres run from -89 to 89 in steps of 2, so cell edges one degree either side of a centre
// reach the poles exactly and never pass them.
constexpr std::size_t rows = 90;  // a two-degree global grid
constexpr std::size_t columns = 180;
// All four roles read the one variable `tos`, so a dataset needs no other field and the summary
// still has four rows for an entry. Tests append their own options and then the entry to a copy of
// this list.
const std::vector<std::string> tos_for_every_role = {
    "--dataset",    "tos.nc",         "--variable", "ohc=tos",    "--variable",
    "sst=tos",      "--variable",     "ssha=tos",   "--variable", "omld=tos",
    "--whole-grid", "--summary-only", "--summary",  "s.csv"};

double latitude_of(std::size_t row) {
  return -89.0 + 2.0 * static_cast<double>(row);
}

// 2 + sin of the latitude, every 97th point missing.
float value_at(std::size_t k) {
  // Missing points fall on both sides of the mask, so a kept point can still lack a value; the
  // mask alone does not give the valid count.
  if (k % 97 == 5) return missing_value;
  return static_cast<float>(2 + std::sin(latitude_of(k / columns) * std::numbers::pi / 180));
}

// The sea fraction as stored: packed shorts (percent / 0.01), land in the
// western half, every 50th point its _FillValue; a few coasts of 0.5 %.
constexpr short fill = -1;
short stored_fraction(std::size_t k) {
  // Tested before land, so the fill value occurs in both halves: k = 3 is in the western half and
  // still holds it. Scaled without regard to `_FillValue` it would be -0.01, which is not zero,
  // and the point would wrongly count.
  if (k % 50 == 3) return fill;
  if (k % columns < columns / 2) return 0;
  // Point 93 is in column 93 and divisible by 31, so it stores 50, which decodes to 0.5. It must
  // count: a mask cut to whole numbers would drop it.
  return k % 31 == 0 ? short{50} : short{10000};
}
// Testing the stored number is enough because the packing has a scale but no offset: stored 0 is
// exactly decoded 0.
bool kept(std::size_t k) {
  return stored_fraction(k) != fill && stored_fraction(k) != 0;
}

// `dimensions` sets only the declared shape. The values follow the running index k whatever the
// order, so a mask declared (lon, lat) is not a transposed copy of the field.
cf_variable sea_fraction(std::vector<std::string> dimensions) {
  return {.name = "sftof",
          .type = NC_SHORT,
          .dimensions = std::move(dimensions),
          .attributes = {{.name = "scale_factor", .type = NC_FLOAT, .values = {0.01}, .text = {}},
                         {.name = "_FillValue", .type = NC_SHORT, .values = {fill}, .text = {}}},
          .value = [](std::size_t k) {
            return static_cast<double>(stored_fraction(k % (rows * columns)));
          }};
}

std::vector<cf_variable> tos_dataset(std::vector<cf_variable> more) {
  std::vector<double> latitudes(rows);
  for (std::size_t j = 0; j < rows; ++j) latitudes[j] = latitude_of(j);
  std::vector<cf_variable> variables = {
      testing::time_coordinate(0),
      {.name = "lat",
       .type = NC_DOUBLE,
       .dimensions = {"lat"},
       .attributes = {testing::text_attribute("units", "degrees_north")},
       .value = [latitudes](std::size_t j) { return latitudes[j]; }},
      {.name = "lon",
       .type = NC_DOUBLE,
       .dimensions = {"lon"},
       .attributes = {testing::text_attribute("units", "degrees_east")},
       .value = [](std::size_t i) { return 1.0 + 2.0 * static_cast<double>(i); }},
      {.name = "tos",
       .type = NC_FLOAT,
       .dimensions = {"time", "lat", "lon"},
       .attributes = {},
       .value = [](std::size_t k) { return static_cast<double>(value_at(k)); }}};
  variables.insert(variables.end(), more.begin(), more.end());
  return variables;
}

const std::vector<testing::cf_dimension> grid_dimensions = {
    {"time", 1}, {"lat", rows}, {"lon", columns}};

TEST(PointMask, CountsOnlyThePointsTheMaskKeeps) {
  // Where the mask is: in the dataset, or in a file of its own.
  const struct {
    const char* name;
    const char* mask;
    bool own_file;
  } cases[] = {{"in the dataset", "sftof", false}, {"in its own file", "sftof_fx.nc:sftof", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    fs::create_directories(root / "d");
    std::vector<cf_variable> more;
    // With the mask in its own file, `tos.nc` holds no `sftof`, so that case can pass only if the
    // named file is read.
    if (!c.own_file) more.push_back(sea_fraction({"lat", "lon"}));
    testing::write_cf_dataset(root / "d/tos.nc", grid_dimensions, tos_dataset(more));
    if (c.own_file) {
      testing::write_cf_dataset(root / "d/sftof_fx.nc", {{"lat", rows}, {"lon", columns}},
                                {sea_fraction({"lat", "lon"})});
    }
    std::vector<std::string> arguments = tos_for_every_role;
    arguments.insert(arguments.end(), {"--mask", c.mask, "--weights", "area", "d"});
    const tool_result batch = run_batch(root.path(), arguments);
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;

    std::size_t valid = 0;
    double sum = 0;
    double sum_w = 0;
    double sum_wx = 0;
    for (std::size_t k = 0; k < rows * columns; ++k) {
      if (!kept(k) || value_at(k) == missing_value) continue;
      // The single-precision value, widened, is the one the file stores, so both sides sum the
      // same numbers.
      const double x = value_at(k);
      const double lat = latitude_of(k / columns) * std::numbers::pi / 180;
      // The area of a latitude band is proportional to the difference of the sines of its edges.
      // For row 44, centred on -1, that is sin(0) - sin(-2 degrees), about 0.0349; for row 0 it is
      // about 0.0006. All cells are equally wide in longitude, so that factor cancels in sum_wx /
      // sum_w.
      const double w =
          std::sin(lat + std::numbers::pi / 180) - std::sin(lat - std::numbers::pi / 180);
      ++valid;
      sum += x;
      sum_w += w;
      sum_wx += w * x;
    }
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    const auto read = rows_of(table, "d");
    // Stops the test here if rows are lacking, as `read[0]` below would be out of range.
    ASSERT_EQ(read.size(), 4U);
    EXPECT_EQ(read[0][valid_points_column], std::to_string(valid));
    EXPECT_NEAR(std::stod(read[0][mean_column]), sum / static_cast<double>(valid), 1e-6);
    EXPECT_NEAR(std::stod(read[0][weighted_mean_column]), sum_wx / sum_w, 1e-12);
    // The reading lists the options in an order of its own: `summary-only` comes last though it
    // was given before the mask.
    EXPECT_EQ(read[0][reading_column],
              std::string("decoded whole-grid weights area mask ") + c.mask + " summary-only");
  }
}

TEST(PointMask, AMaskOfAnotherShapeIsRefusedWithBoth) {
  const scratch_dir root;
  fs::create_directories(root / "d");
  // Turned, the mask has as many points as the field, 16,200, so a comparison of sizes alone would
  // let it through.
  testing::write_cf_dataset(root / "d/tos.nc", grid_dimensions,
                            tos_dataset({sea_fraction({"lon", "lat"})}));
  // A leading time dimension is refused even at length 1.
  testing::write_cf_dataset(root / "d/monthly.nc", grid_dimensions,
                            {sea_fraction({"time", "lat", "lon"})});
  const struct {
    const char* mask;
    std::string diagnostic;
  } cases[] = {
      {"sftof", "NCVGT: : tos: its mask \"sftof\" is 180x90, not the field's grid 90x180"},
      {"monthly.nc:sftof",
       "NCVGT: : tos: its mask \"sftof\" is 1x90x180, not the field's grid 90x180"},
      {"tos.nc:nothing", "NCVGT: : tos: no variable \"nothing\" in \"tos.nc\" to mask it by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    std::vector<std::string> arguments = tos_for_every_role;
    arguments.insert(arguments.end(), {"--mask", c.mask, "d"});
    const tool_result batch = run_batch(root.path(), arguments);
    // The refusal fails the directory, not the batch: the summary is still written, with the
    // field's status and diagnostic in its row.
    EXPECT_EQ(batch.exit_status, 1);
    const auto read = rows_of(testing::read_csv(read_file(root / "s.csv")), "d");
    ASSERT_EQ(read.size(), 4U);
    EXPECT_EQ(read[0][status_column], "3");
    EXPECT_EQ(read[0][diagnostic_column], c.diagnostic);
  }
}

}  // namespace
}  // namespace sohc
