// Area-weighted statistics (--weights area): each valid point weighted by
// its cell's area, from the grid's coordinates on the sphere (their bounds,
// or midway between points), from a variable of areas the field's
// cell_measures names, or from one --cell-area names in a file of its own;
// checked against the weighted mean and standard deviation the test
// computes itself from the same areas; a region of a curvilinear grid by
// the areas of its own points. What gives no areas is refused with a line
// that names --cell-area.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "cf_fixture.hpp"
#include "common/grid.hpp"
#include "csv_reading.hpp"
#include "region_fixture.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_attribute;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

constexpr std::size_t rows = 180;  // a one-degree global grid
constexpr std::size_t columns = 360;
const std::vector<std::string> tos_for_every_role = {
    "--variable", "ohc=tos",  "--variable",   "sst=tos",   "--variable", "ssha=tos",
    "--variable", "omld=tos", "--whole-grid", "--weights", "area"};

double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

// Latitudes from the south, one degree apart, or irregular (narrower
// towards the poles, as some models' grids are).
enum class spacing { regular, irregular };
std::vector<double> latitudes_of(spacing how) {
  std::vector<double> latitudes(rows);
  for (std::size_t j = 0; j < rows; ++j) {
    const double regular = -89.5 + static_cast<double>(j);
    latitudes[j] = how == spacing::regular ? regular : 90 * std::sin(radians(regular));
  }
  return latitudes;
}

// sin^2 of the latitude, whose mean over the sphere is 1/3; every 97th
// point missing.
float value_at(const std::vector<double>& latitudes, std::size_t k) {
  if (k % 97 == 5) return missing_value;
  const double s = std::sin(radians(latitudes[k / columns]));
  return static_cast<float>(s * s);
}

struct weighted {
  double mean;
  double std_dev;
};

// Computed long-hand, point by point in storage order.
weighted weighted_of(const std::vector<float>& values, const std::vector<double>& areas) {
  double sum_w = 0;
  double sum_wx = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k] == missing_value || !(areas[k] > 0)) continue;
    sum_w += areas[k];
    sum_wx += areas[k] * static_cast<double>(values[k]);
  }
  const double mean = sum_wx / sum_w;
  double squares = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k] == missing_value || !(areas[k] > 0)) continue;
    const double d = static_cast<double>(values[k]) - mean;
    squares += areas[k] * d * d;
  }
  return {.mean = mean, .std_dev = std::sqrt(squares / sum_w)};
}

// The sphere's share of each cell between latitude edges `low` and `high`
// (one degree of longitude wide).
double band_area(double low, double high) {
  return std::sin(radians(std::min(high, 90.0))) - std::sin(radians(std::max(low, -90.0)));
}

// The areas as the test derives them: from the latitudes' edges, given or
// midway between points (the ends as far beyond as the next point is).
std::vector<double> areas_from_edges(const std::vector<double>& latitudes,
                                     const std::vector<std::array<double, 2>>& edges) {
  std::vector<double> areas(rows * columns);
  for (std::size_t k = 0; k < areas.size(); ++k) {
    areas[k] = band_area(edges[k / columns][0], edges[k / columns][1]);
  }
  static_cast<void>(latitudes);
  return areas;
}

std::vector<std::array<double, 2>> midway_edges(const std::vector<double>& c) {
  std::vector<std::array<double, 2>> edges(c.size());
  for (std::size_t j = 0; j < c.size(); ++j) {
    const double before = j > 0 ? c[j] - c[j - 1] : c[1] - c[0];
    const double after = j + 1 < c.size() ? c[j + 1] - c[j] : before;
    edges[j] = {c[j] - before / 2, c[j] + after / 2};
  }
  return edges;
}

// Where the areas come from, and what the test writes for them.
enum class area_source { coordinates, bounds, longitude_bounds, cell_measures, file_named };

struct weights_case {
  const char* name;
  area_source source;
  spacing latitudes;
};

cf_variable tos(const std::vector<double>& latitudes, std::vector<cf_attribute> attributes) {
  return {
      .name = "tos",
      .type = NC_FLOAT,
      .dimensions = {"time", "lat", "lon"},
      .attributes = std::move(attributes),
      .value = [latitudes](std::size_t k) { return static_cast<double>(value_at(latitudes, k)); }};
}

cf_variable coordinate(const char* name, const char* units, std::vector<double> values,
                       std::vector<cf_attribute> more = {}) {
  std::vector<cf_attribute> attributes = {testing::text_attribute("units", units)};
  attributes.insert(attributes.end(), more.begin(), more.end());
  return {.name = name,
          .type = NC_DOUBLE,
          .dimensions = {name},
          .attributes = std::move(attributes),
          .value = [values](std::size_t k) { return values[k]; }};
}

// An area for each cell: not the sphere's, so that only they can give the
// mean; every 1000th none (zero), which weights its point by 0.
double made_up_area(std::size_t k) {
  return k % 1000 == 7 ? 0.0 : 1.0 + static_cast<double>(k % 13);
}

TEST(AreaWeights, EachValidPointIsWeightedByItsCellsArea) {
  const weights_case cases[] = {
      {"midway between the coordinates", area_source::coordinates, spacing::regular},
      {"midway between irregular latitudes", area_source::coordinates, spacing::irregular},
      {"from the latitudes' bounds", area_source::bounds, spacing::irregular},
      {"from the longitudes' bounds, the last cell's stored across 360 as [359, 0]",
       area_source::longitude_bounds, spacing::regular},
      {"from the variable cell_measures names", area_source::cell_measures, spacing::regular},
      {"from the variable --cell-area names in its file", area_source::file_named,
       spacing::regular},
  };
  for (const weights_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    fs::create_directories(root / "d");
    const std::vector<double> latitudes = latitudes_of(c.latitudes);
    std::vector<double> longitudes(columns);
    for (std::size_t i = 0; i < columns; ++i) longitudes[i] = 0.5 + static_cast<double>(i);
    // Bounds that are not midway: each cell's southern edge a third of the
    // way to the point before.
    std::vector<std::array<double, 2>> bounds = midway_edges(latitudes);
    for (std::size_t j = 1; j < rows; ++j) {
      const double edge = latitudes[j - 1] + (latitudes[j] - latitudes[j - 1]) * 2 / 3;
      bounds[j][0] = edge;
      bounds[j - 1][1] = edge;
    }
    std::vector<cf_attribute> latitude_attributes;
    std::vector<cf_attribute> longitude_attributes;
    std::vector<cf_attribute> tos_attributes;
    std::vector<cf_variable> variables = {testing::time_coordinate(0)};
    if (c.source == area_source::bounds) {
      latitude_attributes.push_back(testing::text_attribute("bounds", "lat_bnds"));
      variables.push_back({.name = "lat_bnds",
                           .type = NC_DOUBLE,
                           .dimensions = {"lat", "bnds"},
                           .attributes = {},
                           .value = [bounds](std::size_t k) { return bounds[k / 2][k % 2]; }});
    }
    if (c.source == area_source::longitude_bounds) {
      longitude_attributes.push_back(testing::text_attribute("bounds", "lon_bnds"));
      variables.push_back({.name = "lon_bnds",
                           .type = NC_DOUBLE,
                           .dimensions = {"lon", "bnds"},
                           .attributes = {},
                           .value = [](std::size_t k) {
                             const std::size_t edge = k / 2 + k % 2;  // cell k / 2's
                             return std::fmod(static_cast<double>(edge), 360);
                           }});
    }
    const cf_variable areacello{.name = "areacello",
                                .type = NC_DOUBLE,
                                .dimensions = {"lat", "lon"},
                                .attributes = {},
                                .value = made_up_area};
    if (c.source == area_source::cell_measures) {
      tos_attributes.push_back(testing::text_attribute("cell_measures", "area: areacello"));
      variables.push_back(areacello);
    }
    variables.push_back(coordinate("lat", "degrees_north", latitudes, latitude_attributes));
    variables.push_back(coordinate("lon", "degrees_east", longitudes, longitude_attributes));
    variables.push_back(tos(latitudes, tos_attributes));
    const std::vector<testing::cf_dimension> dimensions = {
        {"time", 1}, {"bnds", 2}, {"lat", rows}, {"lon", columns}};
    testing::write_cf_dataset(root / "d/tos.nc", dimensions, variables);
    std::vector<std::string> arguments = {"--dataset", "tos.nc", "--summary-only", "--summary",
                                          "s.csv"};
    arguments.insert(arguments.end(), tos_for_every_role.begin(), tos_for_every_role.end());
    if (c.source == area_source::file_named) {
      testing::write_cf_dataset(root / "d/areacello_fx.nc", {{"lat", rows}, {"lon", columns}},
                                {areacello});
      arguments.insert(arguments.end(), {"--cell-area", "areacello_fx.nc:areacello"});
    }
    arguments.push_back("d");
    const tool_result batch = run_batch(root.path(), arguments);
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;

    std::vector<float> values(rows * columns);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = value_at(latitudes, k);
    std::vector<double> areas;
    switch (c.source) {
      case area_source::coordinates:
      case area_source::longitude_bounds:
        areas = areas_from_edges(latitudes, midway_edges(latitudes));
        break;
      case area_source::bounds:
        areas = areas_from_edges(latitudes, bounds);
        break;
      case area_source::cell_measures:
      case area_source::file_named:
        for (std::size_t k = 0; k < values.size(); ++k) areas.push_back(made_up_area(k));
        break;
    }
    const weighted expected = weighted_of(values, areas);
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    const auto rows_read = rows_of(table, "d");
    ASSERT_EQ(rows_read.size(), 4U);
    const double mean = std::stod(rows_read[1][weighted_mean_column]);
    const double std_dev = std::stod(rows_read[1][weighted_std_dev_column]);
    EXPECT_NEAR(mean, expected.mean, 1e-12 * expected.mean);
    EXPECT_NEAR(std_dev, expected.std_dev, 1e-12 * expected.std_dev);
    const bool made_up =
        c.source == area_source::cell_measures || c.source == area_source::file_named;
    if (!made_up) {
      EXPECT_NEAR(mean, 1.0 / 3, 1e-3);  // the sphere's
    }
    EXPECT_EQ(rows_read[1][notes_column],
              made_up ? "has valid points without a cell area (weighted by 0)" : "");
    // The six statistics are the unweighted ones, as always.
    EXPECT_NE(rows_read[1][mean_column], rows_read[1][weighted_mean_column]);
  }
}

// A region of a curvilinear grid is weighted by the areas of its own
// points: those of the variable its fields' cell_measures or --cell-area
// names, taken over the block that bounds the box, each point outside the
// box missing and weighing nothing. Its 2-D latitude and longitude give no
// areas: without such a variable it is refused, whatever 1-D axes lie
// along its rows and columns.
TEST(AreaWeights, ARegionOfACurvilinearGridIsWeightedByItsOwnPointsAreas) {
  const testing::curvilinear_grid grid = testing::rotated_grid(90, 140, 0.25);
  const testing::geographic_bounds box = {0, 10, -5, 5};
  const testing::box_block block = testing::block_of(grid, box);
  const auto value = [](std::size_t point) {
    return static_cast<float>(1.0 + 0.5 * static_cast<double>(point % 11));
  };
  // The points in the box, in storage order, with their areas; and, to
  // show the case bites, the areas the block's first points would give
  // them were it placed at the grid's corner.
  std::vector<float> values;
  std::vector<double> areas;
  std::vector<double> at_the_corner;
  for (std::size_t row = 0; row < block.rows; ++row) {
    for (std::size_t column = 0; column < block.columns; ++column) {
      if (!block.inside[row * block.columns + column]) continue;
      const std::size_t point =
          (block.first_row + row) * grid.columns + block.first_column + column;
      values.push_back(value(point));
      areas.push_back(made_up_area(point));
      at_the_corner.push_back(made_up_area(row * grid.columns + column));
    }
  }
  ASSERT_GT(block.inside_count, 0U);
  ASSERT_LT(block.inside_count, block.inside.size());
  const weighted expected = weighted_of(values, areas);
  ASSERT_GT(std::fabs(weighted_of(values, at_the_corner).mean - expected.mean), 1e-3);
  const bool without_area =
      std::any_of(areas.begin(), areas.end(), [](double area) { return area == 0; });

  const cf_variable areacello{.name = "areacello",
                              .type = NC_DOUBLE,
                              .dimensions = {"j", "i"},
                              .attributes = {},
                              .value = made_up_area};
  const auto measured = testing::text_attribute("cell_measures", "area: areacello");
  const std::string no_areas =
      "NCVGT: : ohc: no cell areas to weight it by (no cell_measures area variable; its latitude "
      "and longitude are 2-D, a curvilinear grid's, which give none): --cell-area [FILE:]VAR "
      "names them";
  const struct {
    const char* name;
    testing::coordinates_held held_as;
    testing::beside_the_fields beside;
    std::vector<std::string> arguments;
    std::optional<std::string> refusal;
  } cases[] = {
      {"from the variable cell_measures names",
       testing::coordinates_held::named_by_the_fields,
       {.variables = {areacello}, .attributes = {measured}},
       {},
       std::nullopt},
      {"from the variable --cell-area names in its file",
       testing::coordinates_held::named_by_the_fields,
       {},
       {"--cell-area", "areacello_fx.nc:areacello"},
       std::nullopt},
      {"none", testing::coordinates_held::named_by_the_fields, {}, {}, no_areas},
      {"none, rotated axes along the rows and columns",
       testing::coordinates_held::beside_rotated_axes,
       {},
       {},
       no_areas},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    fs::create_directories(root / "d");
    testing::write_curvilinear(
        root / "d/sohc_all.nc", grid, c.held_as,
        [&](std::size_t, std::size_t point) { return static_cast<double>(value(point)); },
        c.beside);
    testing::write_cf_dataset(root / "d/areacello_fx.nc", {{"j", grid.rows}, {"i", grid.columns}},
                              {areacello});
    std::vector<std::string> arguments = {"--region",       box.text(),  "--weights", "area",
                                          "--summary-only", "--summary", "s.csv"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("d");
    const tool_result batch = run_batch(root.path(), arguments);
    const auto rows_read = rows_of(testing::read_csv(read_file(root / "s.csv")), "d");
    ASSERT_EQ(rows_read.size(), 4U);
    if (c.refusal) {
      EXPECT_EQ(batch.exit_status, 1);
      EXPECT_EQ(rows_read[0][status_column], "3");
      EXPECT_EQ(rows_read[0][diagnostic_column], *c.refusal);
      continue;
    }
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    for (const auto& row : rows_read) {
      EXPECT_EQ(row[valid_points_column], std::to_string(block.inside_count));
      EXPECT_NEAR(std::stod(row[weighted_mean_column]), expected.mean, 1e-12 * expected.mean);
      EXPECT_NEAR(std::stod(row[weighted_std_dev_column]), expected.std_dev,
                  1e-12 * expected.std_dev);
      EXPECT_EQ(row[notes_column],
                without_area ? "has valid points without a cell area (weighted by 0)" : "");
    }
  }
}

// What gives no areas is refused in the entry's line, naming what would.
TEST(AreaWeights, WhatGivesNoAreasIsRefusedWithWhatWould) {
  const scratch_dir root;
  fs::create_directories(root / "d");
  const std::vector<double> latitudes = latitudes_of(spacing::regular);
  // No coordinates at all; a cell_measures naming a variable elsewhere.
  testing::write_cf_dataset(root / "d/plain.nc", {{"time", 1}, {"lat", rows}, {"lon", columns}},
                            {tos(latitudes, {})});
  testing::write_cf_dataset(
      root / "d/measured.nc", {{"time", 1}, {"lat", rows}, {"lon", columns}},
      {tos(latitudes, {testing::text_attribute("cell_measures", "area: areacello")})});
  const struct {
    std::vector<std::string> arguments;
    std::string diagnostic;
  } cases[] = {
      {{"--dataset", "plain.nc"},
       "NCVGT: : tos: no cell areas to weight it by (no cell_measures area variable, no 1-D "
       "latitude and longitude): --cell-area [FILE:]VAR names them"},
      {{"--dataset", "measured.nc"},
       "NCVGT: : tos: its cell_measures names \"areacello\", which \"measured.nc\" does not "
       "hold: --cell-area FILE:areacello reads it"},
      {{"--dataset", "plain.nc", "--cell-area", "plain.nc:nothing"},
       "NCVGT: : tos: no variable \"nothing\" in \"plain.nc\" for its cell areas"},
      {{"--dataset", "plain.nc", "--cell-area", "areas.nc:areacello"},
       "ncopen: filename \"areas.nc\": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), tos_for_every_role.begin(), tos_for_every_role.end());
    arguments.insert(arguments.end(), {"--summary-only", "--summary", "s.csv", "d"});
    const tool_result batch = run_batch(root.path(), arguments);
    EXPECT_EQ(batch.exit_status, 1);
    const auto rows_read = rows_of(testing::read_csv(read_file(root / "s.csv")), "d");
    ASSERT_EQ(rows_read.size(), 4U);
    EXPECT_EQ(rows_read[0][status_column], "3");
    EXPECT_EQ(rows_read[0][diagnostic_column], c.diagnostic);
  }
  const tool_result usage = run_batch(root.path(), {"--cell-area", "areacello", "d"});
  EXPECT_EQ(usage.exit_status, 2);
  EXPECT_EQ(usage.standard_error,
            "sohc_batch: --cell-area: needs --weights area (see sohc_batch --help)\n");
}

// On a square grid the lengths match either way round: an area or a mask
// stored (lat, lon) beside a field stored (lon, lat) would weight or mask
// each point by another's, and is refused for it.
TEST(AreaWeights, AQuantityStoredTheOtherWayRoundOnASquareGridIsRefused) {
  constexpr std::size_t side = 6;
  const scratch_dir root;
  fs::create_directories(root / "d");
  const auto on_grid = [](const char* name, std::vector<std::string> dimensions) {
    return cf_variable{.name = name,
                       .type = NC_DOUBLE,
                       .dimensions = std::move(dimensions),
                       .attributes = {},
                       .value = [](std::size_t k) { return 1.0 + static_cast<double>(k % 7); }};
  };
  testing::write_cf_dataset(
      root / "d/tos.nc", {{"time", 1}, {"lat", side}, {"lon", side}},
      {testing::time_coordinate(0),
       testing::latitude_coordinate("lat", -75, 30),
       testing::longitude_coordinate("lon", 30, 60),
       on_grid("areacello", {"lat", "lon"}),
       on_grid("sftof", {"lat", "lon"}),
       {.name = "tos",
        .type = NC_FLOAT,
        .dimensions = {"time", "lon", "lat"},
        .attributes = {testing::text_attribute("cell_measures", "area: areacello")},
        .value = [](std::size_t k) { return static_cast<double>(k); }}});
  const struct {
    std::vector<std::string> arguments;
    std::string diagnostic;
  } cases[] = {
      {{"--weights", "area"},
       "NCVGT: : tos: its cell areas \"areacello\" are stored (lat, lon), the other way round "
       "from its grid, to weight it by"},
      {{"--mask", "sftof"},
       "NCVGT: : tos: its mask \"sftof\" is stored (lat, lon), the other way round from the "
       "field's grid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    std::vector<std::string> arguments = {"--dataset",  "tos.nc",   "--variable", "ohc=tos",
                                          "--variable", "sst=tos",  "--variable", "ssha=tos",
                                          "--variable", "omld=tos", "--cf",       "--whole-grid"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"--summary-only", "--summary", "s.csv", "d"});
    const tool_result batch = run_batch(root.path(), arguments);
    EXPECT_EQ(batch.exit_status, 1);
    const auto rows_read = rows_of(testing::read_csv(read_file(root / "s.csv")), "d");
    ASSERT_EQ(rows_read.size(), 4U);
    EXPECT_EQ(rows_read[0][status_column], "3");
    EXPECT_EQ(rows_read[0][diagnostic_column], c.diagnostic);
  }
}

// Areas from 1-D coordinates are a factor a row times a factor a column:
// weighting makes no array of a point's worth, whose pages a new run's
// process would fault in field after field (about 1,200 a directory of the
// sample). Counted over the batch and every process it waited for.
TEST(AreaWeights, AreasFromCoordinatesCostNoPagesAPoint) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator and shadow memory fault pages of their own";
#endif
  constexpr int directories = 10;
  const scratch_dir root;
  const std::vector<double> latitudes = latitudes_of(spacing::regular);
  std::vector<double> longitudes(columns);
  for (std::size_t i = 0; i < columns; ++i) longitudes[i] = 0.5 + static_cast<double>(i);
  std::vector<std::string> entries;
  for (int k = 0; k < directories; ++k) {
    std::string name = "d";  // built in two steps: GCC 12 warns of "d" + to_string
    name += std::to_string(k);
    fs::create_directories(root / name);
    testing::write_cf_dataset(
        root / name / "tos.nc", {{"time", 1}, {"lat", rows}, {"lon", columns}},
        {testing::time_coordinate(0), coordinate("lat", "degrees_north", latitudes),
         coordinate("lon", "degrees_east", longitudes), tos(latitudes, {})});
    entries.push_back(name);
  }
  const auto faults_of = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), entries.begin(), entries.end());
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const tool_result batch = run_batch(root.path(), arguments);
    EXPECT_EQ(batch.exit_status, 0) << batch.standard_error;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    return after.ru_minflt - before.ru_minflt;
  };
  std::vector<std::string> weighted = {"-j",        "1",    "--dataset", "tos.nc", "--summary-only",
                                       "--summary", "s.csv"};
  weighted.insert(weighted.end(), tos_for_every_role.begin(), tos_for_every_role.end());
  // The same without its last two words, "--weights area".
  const std::vector<std::string> unweighted(weighted.begin(), weighted.end() - 2);
  faults_of(unweighted);  // the page cache warm for both
  const long unweighted_faults = faults_of(unweighted);
  const long weighted_faults = faults_of(weighted);
  EXPECT_LT(weighted_faults - unweighted_faults, 50L * directories)
      << unweighted_faults << " faults unweighted, " << weighted_faults << " weighted";
}

}  // namespace
}  // namespace sohc
