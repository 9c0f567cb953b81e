// Regions of grids as models store them, read by sohc_batch: a box on a
// curvilinear grid found through its 2-D latitude and longitude (the block
// of the grid that bounds the box's points, every point outside the box
// missing), longitudes stored cyclically (each point counted once), and
// each refusal of a grid whose region cannot be found. Every success is
// checked against the dumps and statistics the test computes itself from
// the coordinates it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "batch_test_support.hpp"
#include "cf_fixture.hpp"
#include "csv_reading.hpp"
#include "reference_format.hpp"
#include "region_fixture.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_variable;
using testing::coordinates_held;
using testing::curvilinear_grid;
using testing::east_of;
using testing::geographic_bounds;
using testing::held;
using testing::in_box;
using testing::read_file;
using testing::scratch_dir;

const char* const field_roles[] = {"ohc", "sst", "ssha", "omld"};
const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";
constexpr double no_value = -999.0;

// A distinct value for each point of a grid, none of them -999.
double pattern(std::size_t point) {
  return static_cast<double>(point % 1000) * 0.25 - 100.0;
}

// Each field's values alike: pattern(point).
double same_pattern(std::size_t, std::size_t point) {
  return pattern(point);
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

// The block of the grid's own columns that bounds the points in the box,
// row after row, each point outside the box missing.
region_outputs curvilinear_outputs(const curvilinear_grid& grid, const geographic_bounds& box) {
  const testing::box_block block = testing::block_of(grid, box);
  region_outputs outputs{.values = {}, .extent = block.extent(), .inside = block.inside_count};
  for (std::size_t row = 0; row < block.rows; ++row) {
    for (std::size_t column = 0; column < block.columns; ++column) {
      const std::size_t point =
          (block.first_row + row) * grid.columns + block.first_column + column;
      outputs.values.push_back(static_cast<float>(
          block.inside[row * block.columns + column] ? pattern(point) : no_value));
    }
  }
  return outputs;
}

// Whether a point of the columns that repeat the grid's first ones lies
// in the box.
bool holds_a_repeated_point(const curvilinear_grid& grid, const geographic_bounds& box) {
  for (std::size_t row = 0; row < grid.rows; ++row) {
    for (std::size_t column = grid.kept_columns; column < grid.columns; ++column) {
      if (grid.holds(box, row, column)) return true;
    }
  }
  return false;
}
// Whether a case's box holds points of columns that repeat others.
enum class repeated_points { none_in_the_box, in_the_box };

// A global grid of 2 by 2 degrees whose latitudes lean along its rows and
// whose longitudes shift from row to row; its last `repeated` columns are
// its first ones again, their longitudes as `again` writes them.
curvilinear_grid global_with_repeated_columns(std::size_t repeated,
                                              std::function<double(double)> again,
                                              std::function<double(double)> written) {
  constexpr std::size_t own = 180;
  const auto base_latitude = [](std::size_t row, std::size_t column) {
    return -80 + 2.0 * static_cast<double>(row) + 0.01 * static_cast<double>(column);
  };
  const auto base_longitude = [=](std::size_t row, std::size_t column) {
    return written(2.0 * static_cast<double>(column) + 0.5 * static_cast<double>(row));
  };
  return {.rows = 60,
          .columns = own + repeated,
          .kept_columns = own,
          .type = NC_DOUBLE,
          .latitude = [=](std::size_t row,
                          std::size_t column) { return base_latitude(row, column % own); },
          .longitude =
              [=](std::size_t row, std::size_t column) {
                const double longitude = base_longitude(row, column % own);
                return column < own ? longitude : again(longitude);
              }};
}

TEST(RegionReading, ABoxOnACurvilinearGridHoldsItsPointsInTheBlockThatBoundsThem) {
  const auto identity = [](double longitude) { return longitude; };
  const auto plus_circle = [](double longitude) { return longitude + 360; };
  const auto as_minus_180_to_180 = [](double longitude) {
    return std::fmod(longitude + 180, 360.0) - 180;
  };
  const curvilinear_grid rotated = testing::rotated_grid(90, 140, 0.25);
  // Rotated by 45 degrees, a tenth of a degree apart: its coordinates
  // written with one decimal, held as floats (10.1 as the float above it).
  const curvilinear_grid tenths = {
      .rows = 120,
      .columns = 150,
      .kept_columns = 150,
      .type = NC_FLOAT,
      .latitude = [](std::size_t row,
                     std::size_t column) { return static_cast<double>(row + column) / 10 - 10; },
      .longitude =
          [](std::size_t row, std::size_t column) {
            return (static_cast<double>(column) - static_cast<double>(row)) / 10 + 100;
          }};
  // More points than the reader takes of each coordinate at once (262,144):
  // many rows, and one row longer than that, every third of its points
  // north of the box.
  const curvilinear_grid fine = testing::rotated_grid(600, 900, 0.05);
  const curvilinear_grid long_row = {
      .rows = 1,
      .columns = 300000,
      .kept_columns = 300000,
      .type = NC_DOUBLE,
      .latitude = [](std::size_t, std::size_t column) { return column % 3 == 0 ? 5.0 : 0.0; },
      .longitude = [](std::size_t,
                      std::size_t column) { return 0.001 * static_cast<double>(column); }};
  // A last column that is the first again a circle on, but at one row far
  // down, past the rows the reader compares at once: it repeats nothing.
  const curvilinear_grid almost_cyclic = {
      .rows = 140000,
      .columns = 4,
      .kept_columns = 4,
      .type = NC_DOUBLE,
      .latitude = [](std::size_t row,
                     std::size_t) { return -60 + 0.0008 * static_cast<double>(row); },
      .longitude =
          [](std::size_t row, std::size_t column) {
            if (column < 3) return static_cast<double>(column);
            return row == 135000 ? 360.25 : 360.0;
          }};
  // Longitudes of a swath, a fill value (1e20) where a point has no place:
  // 1e20 less any bound is 1e20, whose remainder by 360 is 280.
  curvilinear_grid swath = rotated;
  swath.latitude = [](std::size_t row, std::size_t column) {
    return -10 + 0.2 * static_cast<double>(row) + 0.05 * static_cast<double>(column);
  };
  swath.longitude = [](std::size_t row, std::size_t column) {
    if ((row + column) % 7 == 0) return 1e20;
    return 270 + 0.2 * static_cast<double>(column) + 0.05 * static_cast<double>(row);
  };
  ASSERT_LE(east_of(0, 1e20), 300) << "the fill value would lie in the swath's box";
  struct curvilinear_case {
    const char* name;
    curvilinear_grid grid;
    coordinates_held held_as;
    geographic_bounds box;
    repeated_points repeated = repeated_points::none_in_the_box;
  };
  const curvilinear_case cases[] = {
      {"rotated, a box across 0 degrees",
       rotated,
       coordinates_held::named_by_the_fields,
       {0, 10, -5, 5}},
      {"rotated, a box the grid covers in part",
       rotated,
       coordinates_held::named_by_the_fields,
       {20, 40, 10, 60}},
      {"a grid of more points than are read at once",
       fine,
       coordinates_held::named_by_the_fields,
       {0, 20, -5, 15}},
      {"a row of more points than are read at once",
       long_row,
       coordinates_held::named_by_the_fields,
       {-1, 1, 250, 300}},
      {"a last column that is the first again but at one row",
       almost_cyclic,
       coordinates_held::named_by_the_fields,
       {47.9, 48.1, -0.5, 0.5}},
      {"the only 2-D latitude and longitude, named by nothing",
       rotated,
       coordinates_held::alone_in_the_dataset,
       {5, 15, 0, 10}},
      {"a rotated pole grid's axes beside its 2-D coordinates",
       rotated,
       coordinates_held::beside_rotated_axes,
       {2, 8, 355, 365}},
      {"float coordinates: bounds written as points' coordinates hold them",
       tenths,
       coordinates_held::named_by_the_fields,
       {5, 10.1, 99.5, 101.3}},
      {"a swath's fill values lie in no box",
       swath,
       coordinates_held::named_by_the_fields,
       {-5, 5, 0, 300}},
      {"a stored cyclic column, a box across its seam",
       global_with_repeated_columns(1, plus_circle, identity),
       coordinates_held::named_by_the_fields,
       {-10, 10, 10, 30},
       repeated_points::in_the_box},
      {"a stored cyclic column, a box of one longitude",
       global_with_repeated_columns(1, plus_circle, identity),
       coordinates_held::named_by_the_fields,
       {-90, 90, 0, 0},
       repeated_points::in_the_box},
      {"a cyclic halo of two columns, -180..180, a box across its seam",
       global_with_repeated_columns(2, identity, as_minus_180_to_180),
       coordinates_held::named_by_the_fields,
       {-20, 20, 10, 30},
       repeated_points::in_the_box},
      {"a cyclic halo of two columns, -180..180, a box across 180 degrees",
       global_with_repeated_columns(2, identity, as_minus_180_to_180),
       coordinates_held::named_by_the_fields,
       {-20, 20, 170, -170}},
  };
  for (const curvilinear_case& c : cases) {
    SCOPED_TRACE(c.name);
    const region_outputs expected = curvilinear_outputs(c.grid, c.box);
    // The cases bite: some points of the block lie outside the box, and
    // where the case says so the box holds points of repeated columns.
    ASSERT_GT(expected.inside, 0U);
    ASSERT_LT(expected.inside, expected.values.size());
    ASSERT_EQ(holds_a_repeated_point(c.grid, c.box), c.repeated == repeated_points::in_the_box);
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    testing::write_curvilinear(root / "d/sohc_all.nc", c.grid, c.held_as, same_pattern);
    expect_region(root.path(), region_arguments(c.box), expected);
  }
}

// A grid of 1-degree cells whose longitudes run from `first` on, of
// `type`, their first `repeated` stored again at the end a circle on (0 ..
// 360, or 0 .. 361: the first two again); each field's value at (row,
// column) is the same at a repeated column as at its first, as a cyclic
// file holds it.
struct cyclic_grid {
  double first;
  nc_type type;
  std::size_t repeated = 1;

  std::size_t columns() const { return 360 + repeated; }
};
constexpr std::size_t cyclic_rows = 180;

double cyclic_value(std::size_t row, std::size_t column) {
  return static_cast<double>(row) * 1000.0 + static_cast<double>(column % 360);
}

void write_cyclic(const fs::path& path, const cyclic_grid& grid) {
  const std::size_t columns = grid.columns();
  cf_variable longitude = testing::longitude_coordinate("lon", grid.first, 1);
  longitude.type = grid.type;
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", -89.5, 1), longitude};
  for (const char* role : field_roles) {
    variables.push_back(
        {.name = role,
         .type = NC_FLOAT,
         .dimensions = {"time", "lat", "lon"},
         .attributes = {},
         .value = [columns](std::size_t k) { return cyclic_value(k / columns, k % columns); }});
  }
  testing::write_cf_dataset(path, {{"time", 1}, {"lat", cyclic_rows}, {"lon", columns}}, variables);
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
      {"0..361, the first two again, a box across 0 degrees",
       {0, NC_DOUBLE, 2},
       {-5, 5, -2, 2},
       "10x5"},
      {"0..361, the first two again, round the globe",
       {0, NC_DOUBLE, 2},
       {-5, 5, 0.5, 360.5},
       "10x360"},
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
  // Two 2-D latitudes, of a grid's centres and corners, that nothing names.
  const auto two_latitudes = [](const fs::path& path) {
    const auto at = [](std::size_t row, std::size_t column) {
      return static_cast<double>(row + column);
    };
    std::vector<cf_variable> variables = {
        testing::time_coordinate(0),
        testing::grid_coordinate("tlat", {"j", "i"}, 30, "degrees_north", at),
        testing::grid_coordinate("ulat", {"j", "i"}, 30, "degrees_north", at),
        testing::grid_coordinate("tlon", {"j", "i"}, 30, "degrees_east", at)};
    for (const char* role : field_roles) {
      variables.push_back({.name = role,
                           .type = NC_FLOAT,
                           .dimensions = {"time", "j", "i"},
                           .attributes = {},
                           .value = pattern});
    }
    testing::write_cf_dataset(path, {{"time", 1}, {"j", 20}, {"i", 30}}, variables);
  };
  const auto curvilinear = [](curvilinear_grid grid) {
    return [=](const fs::path& path) {
      testing::write_curvilinear(path, grid, coordinates_held::named_by_the_fields, same_pattern);
    };
  };
  const curvilinear_grid rotated = testing::rotated_grid(90, 140, 0.25);
  // One row of 70,000 points, a twentieth of a degree apart.
  const curvilinear_grid long_row = {
      .rows = 1,
      .columns = 70000,
      .kept_columns = 70000,
      .type = NC_DOUBLE,
      .latitude = [](std::size_t, std::size_t) { return 0.0; },
      .longitude = [](std::size_t,
                      std::size_t column) { return 0.005 * static_cast<double>(column); }};
  // 2-D coordinates of 4097 x 4097 points, more than a region is found
  // among: defined in chunks and never written, so that the file holds
  // none of their values.
  const auto too_many_points = [](const fs::path& path) {
    int ncid = 0;
    ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
    std::array<int, 3> dimensions{};
    ASSERT_EQ(nc_def_dim(ncid, "time", 1, &dimensions[0]), NC_NOERR);
    ASSERT_EQ(nc_def_dim(ncid, "j", 4097, &dimensions[1]), NC_NOERR);
    ASSERT_EQ(nc_def_dim(ncid, "i", 4097, &dimensions[2]), NC_NOERR);
    const std::array<std::size_t, 3> chunks = {1, 256, 256};
    for (const auto& [name, units] :
         {std::pair{"lat", "degrees_north"}, std::pair{"lon", "degrees_east"}}) {
      int id = 0;
      ASSERT_EQ(nc_def_var(ncid, name, NC_DOUBLE, 2, &dimensions[1], &id), NC_NOERR);
      ASSERT_EQ(nc_def_var_chunking(ncid, id, NC_CHUNKED, &chunks[1]), NC_NOERR);
      ASSERT_EQ(nc_put_att_text(ncid, id, "units", std::strlen(units), units), NC_NOERR);
    }
    for (const char* role : field_roles) {
      int id = 0;
      ASSERT_EQ(nc_def_var(ncid, role, NC_FLOAT, 3, dimensions.data(), &id), NC_NOERR);
      ASSERT_EQ(nc_def_var_chunking(ncid, id, NC_CHUNKED, chunks.data()), NC_NOERR);
      ASSERT_EQ(nc_put_att_text(ncid, id, "coordinates", 7, "lat lon"), NC_NOERR);
    }
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    ASSERT_LT(fs::file_size(path), std::uintmax_t{1} << 20);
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
       "\"ohc\" has no latitude and longitude to find the region by: no 1-D ones along (j, i), "
       "no one pair of 2-D ones over them (named by its coordinates attribute, or alone in the "
       "dataset)" +
           whole},
      {"two 2-D latitudes, neither named", two_latitudes, "0:10,0:10",
       "\"ohc\" has no latitude and longitude to find the region by: no 1-D ones along (j, i), "
       "no one pair of 2-D ones over them (named by its coordinates attribute, or alone in the "
       "dataset)" +
           whole},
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
      {"more columns than a field's, 2-D", curvilinear(long_row), "-90:90,0:360",
       "more points in the region -90:90,0:360 (1x70000, the block of the grid that bounds "
       "them) than a field may hold (65536 rows or columns, 16777216 points): a smaller box "
       "reads part of it"},
      {"2-D coordinates of more points than a region is found among", too_many_points, "0:10,0:10",
       "\"lat\", the 2-D latitudes of \"ohc\", cover a grid of 4097x4097, more points than a "
       "region is found among (16777216): without --region the window's corner is read"},
      {"no point of a curvilinear grid", curvilinear(rotated), "60:70,0:10",
       "no point in the region 60:70,0:10"},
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
