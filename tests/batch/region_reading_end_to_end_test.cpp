// Regions of grids as models store them, read by sohc_batch: longitudes
// stored cyclically (each point counted once), and each refusal of a grid
// whose region cannot be found. Every success is checked against the
// dumps and statistics the test computes itself from the coordinates it
// wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "cf_fixture.hpp"
#include "csv_reading.hpp"
#include "reference_format.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_attribute;
using testing::cf_dimension;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;

const char* const field_roles[] = {"ohc", "sst", "ssha", "omld"};
const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";

// A distinct value for each point of a grid, none of them -999.
double pattern(std::size_t point) {
  return static_cast<double>(point % 1000) * 0.25 - 100.0;
}

// A box as the user writes it.
struct geographic_bounds {
  double south, north, west, east;

  std::string text() const {
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), "%g:%g,%g:%g", south, north, west, east);
    return text.data();
  }
};

// A value as a coordinate of `type` holds it.
double held(nc_type type, double value) {
  return type == NC_FLOAT ? static_cast<double>(static_cast<float>(value)) : value;
}

double east_of(double from, double longitude) {
  return std::fmod(std::fmod(longitude - from, 360.0) + 360.0, 360.0);
}

// Whether a point whose coordinates a variable of `type` holds lies in the
// box: its bounds as that type holds them, inclusive; longitudes modulo
// 360, eastward from the west bound. A longitude beyond two circles either
// way is a fill value, no place.
bool in_box(const geographic_bounds& box, nc_type type, double latitude, double longitude) {
  if (!(std::fabs(longitude) <= 720)) return false;
  const double west = held(type, box.west);
  const double span = held(type, box.east) - west;
  const double width = span >= 0 && span <= 360 ? span : east_of(0, span);
  return latitude >= held(type, box.south) && latitude <= held(type, box.north) &&
         east_of(west, longitude) <= width;
}

// What a region's run writes: its dumps and statistics (the four fields
// alike), and what the summary says of it.
struct region_outputs {
  std::vector<float> values;
  std::string extent;  // "ROWSxCOLUMNS"
  std::size_t inside;  // the valid points
};

void expect_region(const fs::path& root, const std::vector<std::string>& arguments,
                   const region_outputs& expected) {
  const testing::tool_result batch = run_batch(root, arguments);
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const std::string dump = testing::reference_dump(expected.values);
  for (const char* name : dump_names) EXPECT_EQ(read_file(root / "d" / name), dump) << name;
  const std::string record =
      testing::reference_stats_record(testing::reference_stats(expected.values));
  EXPECT_EQ(read_file(root / "d" / statistics_path), record + record + record + record);
  const auto table = testing::read_csv(read_file(root / summary_name));
  ASSERT_EQ(table.size(), 5U);
  for (std::size_t k = 1; k < table.size(); ++k) {
    EXPECT_EQ(table[k][region_column], expected.extent);
    EXPECT_EQ(table[k][valid_points_column], std::to_string(expected.inside));
    EXPECT_EQ(table[k][notes_column], "");
  }
}

std::vector<std::string> region_arguments(const geographic_bounds& box) {
  return {"--region", box.text(), "--summary", summary_name, "d"};
}

// A grid of 1-degree cells whose longitudes run from `first` to `first` +
// 360, both stored, of `type`; each field's value at (row, column) is the
// same at the repeated column as at the first, as a cyclic file holds it.
struct cyclic_grid {
  double first;
  nc_type type;
};
constexpr std::size_t cyclic_rows = 180;
constexpr std::size_t cyclic_columns = 361;

double cyclic_value(std::size_t row, std::size_t column) {
  return static_cast<double>(row) * 1000.0 + static_cast<double>(column % 360);
}

void write_cyclic(const fs::path& path, const cyclic_grid& grid) {
  cf_variable longitude = testing::longitude_coordinate("lon", grid.first, 1);
  longitude.type = grid.type;
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", -89.5, 1), longitude};
  for (const char* role : field_roles) {
    variables.push_back({.name = role,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {},
                         .value = [](std::size_t k) {
                           return cyclic_value(k / cyclic_columns, k % cyclic_columns);
                         }});
  }
  testing::write_cf_dataset(path, {{"time", 1}, {"lat", cyclic_rows}, {"lon", cyclic_columns}},
                            variables);
}

// The rows in the box, south to north, and the grid's own 360 columns in
// it, eastward from the west bound.
region_outputs cyclic_outputs(const cyclic_grid& grid, const geographic_bounds& box) {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < cyclic_rows; ++row) {
    const double latitude = -89.5 + static_cast<double>(row);
    if (latitude >= box.south && latitude <= box.north) rows.push_back(row);
  }
  std::vector<std::pair<double, std::size_t>> columns;
  for (std::size_t column = 0; column < 360; ++column) {
    const double longitude = held(grid.type, grid.first + static_cast<double>(column));
    if (in_box(box, grid.type, 0, longitude)) {
      columns.emplace_back(east_of(held(grid.type, box.west), longitude), column);
    }
  }
  std::sort(columns.begin(), columns.end());
  region_outputs outputs{
      .values = {},
      .extent = std::to_string(rows.size()) + 'x' + std::to_string(columns.size()),
      .inside = rows.size() * columns.size()};
  for (const std::size_t row : rows) {
    for (const auto& [east, column] : columns) {
      outputs.values.push_back(static_cast<float>(cyclic_value(row, column)));
    }
  }
  return outputs;
}

TEST(RegionReading, AStoredCyclicLongitudeIsCountedOnce) {
  struct cyclic_case {
    const char* name;
    cyclic_grid grid;
    geographic_bounds box;
    const char* extent;
  };
  const cyclic_grid from_0 = {0, NC_DOUBLE};
  const cyclic_grid from_minus_180 = {-180, NC_DOUBLE};
  const cyclic_case cases[] = {
      {"0..360, a box of 0 degrees", from_0, {-90, 90, 0, 0}, "180x1"},
      {"0..360, a box across 0 degrees", from_0, {-10, 10, -20, 20}, "20x41"},
      {"0..360, a box ending at 360 degrees", from_0, {-10, 10, 350, 360}, "20x11"},
      {"0..360, round the globe from 0 degrees", from_0, {-5, 5, 0, 360}, "10x360"},
      {"0..360, round the globe from 180 degrees west", from_0, {-5, 5, -180, 180}, "10x360"},
      {"0..360, a box inside", from_0, {-5, 5, 10, 20}, "10x11"},
      {"-180..180, a box of 180 degrees", from_minus_180, {-5, 5, 180, 180}, "10x1"},
      {"-180..180, a box across 180 degrees", from_minus_180, {-5, 5, 170, -170}, "10x21"},
      {"float 0.5..360.5, a box across 0 degrees", {0.5, NC_FLOAT}, {-5, 5, -2, 2}, "10x4"},
  };
  for (const cyclic_case& c : cases) {
    SCOPED_TRACE(c.name);
    const region_outputs expected = cyclic_outputs(c.grid, c.box);
    ASSERT_EQ(expected.extent, c.extent);
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    write_cyclic(root / "d/sohc_all.nc", c.grid);
    expect_region(root.path(), region_arguments(c.box), expected);
  }
}

// Each grid whose region cannot be found is refused with a line that says
// what of its coordinates is wrong and what reads it instead.
TEST(RegionReading, EachRefusalSaysWhatIsWrongAndWhatReadsIt) {
  const auto one_dimensional = [](std::function<double(std::size_t)> latitude,
                                  std::function<double(std::size_t)> longitude, std::size_t rows,
                                  std::size_t columns) {
    return [=](const fs::path& path) {
      cf_variable lat = testing::latitude_coordinate("lat", 0, 1);
      cf_variable lon = testing::longitude_coordinate("lon", 0, 1);
      lat.value = latitude;
      lon.value = longitude;
      std::vector<cf_variable> variables = {testing::time_coordinate(0), lat, lon};
      for (const char* role : field_roles) {
        variables.push_back({.name = role,
                             .type = NC_FLOAT,
                             .dimensions = {"time", "lat", "lon"},
                             .attributes = {},
                             .value = pattern});
      }
      testing::write_cf_dataset(path, {{"time", 1}, {"lat", rows}, {"lon", columns}}, variables);
    };
  };
  const auto step = [](double first, double by) {
    return [=](std::size_t k) { return first + by * static_cast<double>(k); };
  };
  const auto without_coordinates = [](const fs::path& path) {
    std::vector<cf_variable> variables = {testing::time_coordinate(0)};
    for (const char* role : field_roles) {
      variables.push_back({.name = role,
                           .type = NC_FLOAT,
                           .dimensions = {"time", "j", "i"},
                           .attributes = {},
                           .value = pattern});
    }
    testing::write_cf_dataset(path, {{"time", 1}, {"j", 20}, {"i", 30}}, variables);
  };
  const std::string whole = ": --whole-grid reads the grid whole";
  struct refusal_case {
    const char* name;
    std::function<void(const fs::path&)> write;
    const char* region;
    std::string diagnostic;
  };
  const refusal_case cases[] = {
      {"no coordinates", without_coordinates, "0:10,0:10",
       "\"ohc\" has no 1-D latitude and longitude along (j, i) to find the region by" + whole},
      {"latitudes turning back",
       one_dimensional([](std::size_t k) { return static_cast<double>(k < 10 ? k : 20 - k); },
                       step(0, 1), 20, 30),
       "0:5,0:10",
       "\"lat\", the latitudes of \"ohc\", are not strictly monotonic, to find the region by" +
           whole},
      {"longitudes falling", one_dimensional(step(0, 1), step(30, -1), 20, 30), "0:5,0:10",
       "\"lon\", the longitudes of \"ohc\", do not increase, to find the region by" + whole},
      {"a latitude not a number",
       one_dimensional([](std::size_t k) { return k == 3 ? NAN : static_cast<double>(k); },
                       step(0, 1), 20, 30),
       "0:5,0:10",
       "\"lat\", the latitudes of \"ohc\", cannot be read as finite numbers, to find the region "
       "by" +
           whole},
      {"longitudes twice round the circle", one_dimensional(step(-5, 1), step(0, 2), 20, 360),
       "0:5,-10:10",
       "\"lon\", the longitudes of \"ohc\", go round the circle more than once (0 to 718), to "
       "find the region by" +
           whole},
      {"more columns than a field's, 1-D", one_dimensional(step(0, 1), step(0, 0.005), 1, 70000),
       "-90:90,0:360",
       "more points in the region -90:90,0:360 (1x70000) than a field may hold (65536 rows or "
       "columns, 16777216 points): a smaller box reads part of it"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    c.write(root / "d/sohc_all.nc");
    const testing::tool_result batch =
        run_batch(root.path(), {"--region", c.region, "--summary", summary_name, "d"});
    EXPECT_EQ(batch.exit_status, 1);
    const auto table = testing::read_csv(read_file(root / summary_name));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][status_column], "3");
    EXPECT_EQ(table[1][diagnostic_column], "NCVGT: : " + c.diagnostic);
    EXPECT_FALSE(fs::exists(root / "d/fort.91"));
  }
}

}  // namespace
}  // namespace sohc
