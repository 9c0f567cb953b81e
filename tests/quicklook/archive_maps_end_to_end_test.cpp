// Archives as users store them, drawn by the real sohc_quicklook: a region
// of a global grid drawn north up with each point where the figure's
// layout places it, a box on a curvilinear grid where its coordinates put it, a record
// of many, packed values decoded, other names and one variable a file, the
// mark and the warning of a field that holds what sohc_stats does not
// expect; and sohc_batch --quicklook drawing what its runs read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cf_fixture.hpp"
#include "common/exit_status.hpp"
#include "dataset/curvilinear_image.hpp"
#include "decoded_png.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/figure_layout.hpp"
#include "region_fixture.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"

namespace sohc::quicklook {
namespace {

namespace fs = std::filesystem;
using testing::cf_attribute;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

constexpr const char* figure_name = "sohc_all_quicklook.png";
constexpr int default_scale = 2;
const char* const field_roles[] = {"ohc", "sst", "ssha", "omld"};

tool_result run_quicklook(const fs::path& dir, const std::vector<std::string>& arguments) {
  return testing::run_program(SOHC_QUICKLOOK_BINARY, dir, arguments);
}

cf_attribute numbers(const std::string& name, nc_type type, std::vector<double> values) {
  return {.name = name, .type = type, .values = std::move(values), .text = {}};
}

// The viridis colour of `value` on a colour range from 0 to `high`.
rgb viridis_at(double value, double high) {
  const auto index = static_cast<std::size_t>(std::lround(value / high * 255));
  return colour_table_of(colour_map_kind::sequential)[index];
}

// The PNG layout of `panels` maps of `grid`, with their statistics, each
// cell `aspect` times as wide as high.
figure_layout layout_of(grid_extent grid, std::size_t panels = 4, double aspect = 1) {
  return layout_figure(figure_format::png, default_scale,
                       {.maps = std::vector<grid_extent>(panels, grid),
                        .statistics = statistics_display::shown,
                        .cell_aspects = std::vector<double>(panels, aspect)});
}

// A cell of a quarter degree each way at latitude `middle`: its width over
// its height on the globe.
double quarter_degree_aspect(double middle) {
  return std::cos(middle * M_PI / 180);
}

// A global grid of a quarter degree, stored as many archives store it:
// latitudes from north to south, longitudes -180..180. Each field's value
// at (latitude, longitude) is `value(field, latitude, longitude)`.
constexpr std::size_t global_rows = 720;
constexpr std::size_t global_columns = 1440;
using field_function = std::function<double(std::size_t, double, double)>;

void write_global(const fs::path& path, const field_function& value) {
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", 89.875, -0.25),
                                        testing::longitude_coordinate("lon", -179.875, 0.25)};
  for (std::size_t field = 0; field < 4; ++field) {
    variables.push_back({.name = field_roles[field],
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {},
                         .value = [=](std::size_t k) {
                           const double latitude =
                               89.875 - 0.25 * static_cast<double>(k / global_columns);
                           const double longitude =
                               -179.875 + 0.25 * static_cast<double>(k % global_columns);
                           return value(field, latitude, longitude);
                         }});
  }
  testing::write_cf_dataset(path, {{"time", 1}, {"lat", global_rows}, {"lon", global_columns}},
                            variables);
}

// ohc holds the latitude, sst the degrees east of 170 (0 to 360), the
// others 1; ohc is missing at 5.125 N, 179.875 W.
double global_value(std::size_t field, double latitude, double longitude) {
  if (field == 0) return latitude == 5.125 && longitude == -179.875 ? -999.0 : latitude;
  if (field == 1) return std::fmod(longitude - 170 + 720, 360);
  return 1;
}

// A box of 10 by 20 degrees across 180 degrees: 40 rows, 80 columns, drawn
// with north at the top and east at the right, each point in the cell the
// figure's layout places it in, in its colour; the map is 16 pixels a
// point wide and, as the globe has its cells at 5 degrees north, a little
// more high.
TEST(ArchiveMaps, DrawsARegionAcross180DegreesNorthUpWithEachPointInPlace) {
  const scratch_dir dir;
  write_global(dir / "sohc_all.nc", global_value);
  const tool_result result = run_quicklook(
      dir.path(), {"--region", "0:10,170:-170", "--range", "ohc=0:10", "--range", "sst=0:20"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  const decoded_png png = decode(dir / figure_name);
  ASSERT_TRUE(png.ok());
  const figure_layout layout = layout_of({40, 80}, 4, quarter_degree_aspect(5));
  EXPECT_EQ(png.width(), static_cast<int>(std::ceil(layout.width)));
  EXPECT_EQ(png.height(), static_cast<int>(std::ceil(layout.height)));
  const panel_layout& ohc = layout.panels[0];
  const panel_layout& sst = layout.panels[1];
  EXPECT_EQ(ohc.map.width, 1280);
  EXPECT_EQ(ohc.map.height, std::round(640 / quarter_degree_aspect(5)));
  // Drawn row r from the top is latitude 9.875 - r / 4, drawn column c from
  // the left is longitude 170.125 + c / 4.
  struct point_case {
    int column, row;
    rgb ohc, sst;
  };
  const point_case points[] = {
      {0, 0, viridis_at(9.875, 10), viridis_at(0.125, 20)},
      {79, 0, viridis_at(9.875, 10), viridis_at(19.875, 20)},
      {0, 39, viridis_at(0.125, 10), viridis_at(0.125, 20)},
      {40, 20, viridis_at(4.875, 10), viridis_at(10.125, 20)},
      {40, 19, missing_colour, viridis_at(10.125, 20)},
  };
  for (const point_case& p : points) {
    SCOPED_TRACE("column " + std::to_string(p.column) + ", row " + std::to_string(p.row));
    EXPECT_EQ(png.at(cell_centre(ohc, p.column, p.row)), p.ohc);
    EXPECT_EQ(png.at(cell_centre(sst, p.column, p.row)), p.sst);
  }
  ASSERT_EQ(run_quicklook(dir.path(), {"--region", "0:10,170:-170", "--range", "ohc=0:10",
                                       "--range", "sst=0:20", "-o", "again.png"})
                .exit_status,
            0);
  EXPECT_EQ(read_file(dir / "again.png"), read_file(dir / figure_name));
}

// A map has the true aspect of its degrees at its middle latitude: a box
// of 20 by 40 degrees about 60 degrees north, where a degree of longitude
// is half as long as one of latitude, is drawn square; about the equator,
// twice as wide as high.
TEST(ArchiveMaps, DrawsEachMapWithTheAspectItsDegreesHaveOnTheGlobe) {
  const scratch_dir dir;
  write_global(dir / "sohc_all.nc", global_value);
  for (const auto& [region, middle, width_over_height] :
       {std::tuple{"50:70,0:40", 60.0, 1.0}, std::tuple{"-10:10,0:40", 0.0, 2.0}}) {
    SCOPED_TRACE(region);
    const tool_result result = run_quicklook(dir.path(), {"--region", region});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    const decoded_png png = decode(dir / figure_name);
    ASSERT_TRUE(png.ok());
    const figure_layout layout = layout_of({80, 160}, 4, quarter_degree_aspect(middle));
    EXPECT_EQ(png.width(), static_cast<int>(std::ceil(layout.width)));
    EXPECT_EQ(png.height(), static_cast<int>(std::ceil(layout.height)));
    const box& map = layout.panels[0].map;
    EXPECT_NEAR(map.width / map.height, width_over_height, 2 / map.height);
  }
}

// A box on a curvilinear grid is drawn where its coordinates put its
// points, north up: each pixel of the regular longitude-latitude image the
// reader places the block's points on (curvilinear_image.hpp) in the colour
// of its point where that point lies in the box, missing elsewhere and
// where no point is near.
TEST(ArchiveMaps, DrawsABoxOnACurvilinearGridWhereItsCoordinatesPutIt) {
  const scratch_dir dir;
  const testing::curvilinear_grid grid = testing::rotated_grid(60, 80, 0.25);
  // ohc holds each point's row, the others 1.
  testing::write_curvilinear(dir / "sohc_all.nc", grid,
                             testing::coordinates_held::named_by_the_fields,
                             [&](std::size_t field, std::size_t point) {
                               return field == 0 ? static_cast<double>(point / grid.columns) : 1.0;
                             });
  const testing::geographic_bounds box = {0, 6, -5, 5};
  const testing::box_block block = testing::block_of(grid, box);
  ASSERT_GT(block.inside_count, 0U);
  ASSERT_LT(block.inside_count, block.inside.size());
  const tool_result result =
      run_quicklook(dir.path(), {"--region", box.text(), "--range", "ohc=0:60"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  // The image, as the reader makes it of the coordinates as stored.
  const auto stored = [&](double value) {
    return grid.type == NC_FLOAT ? static_cast<double>(static_cast<float>(value)) : value;
  };
  std::vector<double> latitudes;
  std::vector<double> longitudes;
  for (std::size_t row = 0; row < block.rows; ++row) {
    for (std::size_t column = 0; column < block.columns; ++column) {
      latitudes.push_back(
          stored(grid.latitude(block.first_row + row, block.first_column + column)));
      longitudes.push_back(
          stored(grid.longitude(block.first_row + row, block.first_column + column)));
    }
  }
  std::vector<std::int32_t> pixels(shared_layout::image_capacity);
  const auto image = place_cells(latitudes, longitudes, block.columns, pixels);
  ASSERT_TRUE(image);
  const double middle = image->south + image->rows * image->step / 2;
  const figure_layout layout =
      layout_of({image->rows, image->columns}, 4, std::cos(middle * M_PI / 180));
  const decoded_png png = decode(dir / figure_name);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), static_cast<int>(std::ceil(layout.width)));
  const panel_layout& ohc = layout.panels[0];
  std::size_t drawn_inside = 0;
  for (std::size_t row = 0; row < image->rows; ++row) {
    for (std::size_t column = 0; column < image->columns; ++column) {
      SCOPED_TRACE("image row " + std::to_string(row) + ", column " + std::to_string(column));
      const std::int32_t point = pixels[row * image->columns + column];
      const bool inside = point >= 0 && block.inside[static_cast<std::size_t>(point)];
      drawn_inside += inside ? 1 : 0;
      const rgb expected =
          inside ? viridis_at(static_cast<double>(block.first_row +
                                                  static_cast<std::size_t>(point) / block.columns),
                              60)
                 : missing_colour;
      // Row 0 of the image is its south: drawn at the bottom.
      const int drawn_row = static_cast<int>(image->rows - 1 - row);
      ASSERT_EQ(png.at(cell_centre(ohc, static_cast<int>(column), drawn_row)), expected);
    }
  }
  EXPECT_GT(drawn_inside, block.inside_count / 2);
}

// --record draws that record, and the title says which it is: the figure
// is byte for byte the one whose title of one's own says the same.
TEST(ArchiveMaps, DrawsTheRecordNamedAndTitlesItSo) {
  const scratch_dir root;
  const fs::path dir = root / "run";
  fs::create_directory(dir);
  std::vector<cf_variable> variables = {testing::time_coordinate(15),
                                        testing::latitude_coordinate("lat", -30, 0.25),
                                        testing::longitude_coordinate("lon", 30, 0.25)};
  for (const char* role : field_roles) {
    // Each record's value is its place.
    variables.push_back(
        {.name = role,
         .type = NC_FLOAT,
         .dimensions = {"time", "lat", "lon"},
         .attributes = {},
         .value = [](std::size_t k) { return static_cast<double>(k / (std::size_t{ny} * nx)); }});
  }
  testing::write_cf_dataset(dir / "sohc_all.nc", {{"time", 12}, {"lat", ny}, {"lon", nx}},
                            variables);
  const std::vector<std::string> options = {"--record", "4", "--range", "sst=0:12"};
  ASSERT_EQ(run_quicklook(dir, options).exit_status, 0);
  std::vector<std::string> titled = options;
  for (const char* more :
       {"--title", "run  \u00b7  2000-05-15  \u00b7  record 5 of 12", "-o", "titled.png"}) {
    titled.push_back(more);
  }
  ASSERT_EQ(run_quicklook(dir, titled).exit_status, 0);
  EXPECT_EQ(read_file(dir / figure_name), read_file(dir / "titled.png"));
  const decoded_png png = decode(dir / figure_name);
  EXPECT_EQ(png.at(cell_centre(layout_of(window_grid).panels[1], 100, 100)), viridis_at(4, 12));
}

// A range fixed with --range, so that the maps of many records or datasets
// compare, fixes the colour map too: chosen by the range, not by what each
// field holds, one value has one colour in every map. Here sst runs from 0
// to 30 along the columns, and in one dataset its first tenth is -5 (both
// signs substantial, as the range's): both are drawn in the diverging map.
TEST(ArchiveMaps, AFixedRangeDrawsEveryFieldInOneColourMap) {
  const struct {
    const char* name;
    double first_tenth;
  } datasets[] = {{"warm", 0.0}, {"partly cold", -5.0}};
  const colour_table& diverging = colour_table_of(colour_map_kind::diverging);
  const std::size_t at_15 = std::lround((15.0 + 5.0) / 35.0 * 255);
  for (const auto& d : datasets) {
    SCOPED_TRACE(d.name);
    const scratch_dir dir;
    std::vector<cf_variable> variables;
    for (const char* role : field_roles) {
      variables.push_back({.name = role,
                           .type = NC_FLOAT,
                           .dimensions = {"lat", "lon"},
                           .attributes = {},
                           .value = [&](std::size_t k) {
                             const std::size_t column = k % nx;
                             return column < nx / 10 ? d.first_tenth
                                                     : 30.0 * static_cast<double>(column) / 640;
                           }});
    }
    testing::write_cf_dataset(dir / "sohc_all.nc", {{"lat", ny}, {"lon", nx}}, variables);
    ASSERT_EQ(run_quicklook(dir.path(), {"--fields", "sst", "--range", "sst=-5:30"}).exit_status,
              0);
    const decoded_png png = decode(dir / figure_name);
    EXPECT_EQ(png.at(cell_centre(layout_of(window_grid, 1).panels[0], 320, 100)), diverging[at_15]);
  }
}

// Packed values are drawn decoded, their fill values as missing, without
// options as with --cf; --as-stored refuses them with sohc_stats's line and
// status.
TEST(ArchiveMaps, DrawsPackedValuesDecodedByDefault) {
  const scratch_dir dir;
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", -30, 0.25),
                                        testing::longitude_coordinate("lon", 30, 0.25)};
  for (const char* role : field_roles) {
    // Packed (raw * 0.01 + 20): each column's raw value is its index, so
    // that the decoded sst runs from 20 to 26.4; one column is fill.
    variables.push_back({.name = role,
                         .type = NC_SHORT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {numbers("scale_factor", NC_FLOAT, {0.01}),
                                        numbers("add_offset", NC_FLOAT, {20.0}),
                                        numbers("_FillValue", NC_SHORT, {-32767})},
                         .value = [](std::size_t k) {
                           const std::size_t column = k % nx;
                           return column == 300 ? -32767.0 : static_cast<double>(column);
                         }});
  }
  testing::write_cf_dataset(dir / "sohc_all.nc", {{"time", 1}, {"lat", ny}, {"lon", nx}},
                            variables);
  const tool_result stored = run_quicklook(dir.path(), {"--as-stored"});
  EXPECT_EQ(stored.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_EQ(stored.standard_error,
            "NCVGT: : ohc: short values packed with scale_factor and add_offset are not read as "
            "they are stored\n");
  EXPECT_FALSE(fs::exists(dir / figure_name));

  const std::vector<std::string> decodings[] = {{}, {"--cf"}};
  for (const auto& decoding : decodings) {
    SCOPED_TRACE(decoding.empty() ? "without options" : decoding.front());
    std::vector<std::string> arguments = decoding;
    for (const char* more : {"--range", "sst=20:28"}) arguments.push_back(more);
    const tool_result decoded = run_quicklook(dir.path(), arguments);
    ASSERT_EQ(decoded.exit_status, 0) << decoded.standard_error;
    EXPECT_EQ(decoded.standard_error, "");
    const decoded_png png = decode(dir / figure_name);
    const figure_layout layout = layout_of(window_grid);
    const panel_layout& sst = layout.panels[1];
    EXPECT_EQ(png.at(cell_centre(sst, 0, 100)), viridis_at(0, 8));
    EXPECT_EQ(png.at(cell_centre(sst, 200, 100)), viridis_at(2, 8));
    EXPECT_EQ(png.at(cell_centre(sst, 640, 100)), viridis_at(6.4, 8));
    EXPECT_EQ(png.at(cell_centre(sst, 300, 100)), missing_colour);
  }
}

// CMIP names, another file's name, and sst in a file of its own: each
// field from what the user named. A variable that is not there is named in
// the line of the failure.
TEST(ArchiveMaps, DrawsTheVariablesAndFilesTheUserNames) {
  const scratch_dir dir;
  const std::vector<testing::cf_dimension> dimensions = {{"time", 1}, {"lat", ny}, {"lon", nx}};
  // Each variable holds one value: its field's place, plus one.
  const auto variable = [](const std::string& name, int field) {
    return cf_variable{.name = name,
                       .type = NC_FLOAT,
                       .dimensions = {"time", "lat", "lon"},
                       .attributes = {},
                       .value = [=](std::size_t) { return field + 1.0; }};
  };
  testing::write_cf_dataset(dir / "ocean_2001-01.nc", dimensions,
                            {variable("thetao", 0), variable("zos", 2), variable("mlotst", 3)});
  testing::write_cf_dataset(dir / "tos_2001-01.nc", dimensions, {variable("tos", 1)});
  std::vector<std::string> arguments = {"--dataset",  "ocean_2001-01.nc", "--variable",
                                        "ohc=thetao", "--variable",       "sst=tos_2001-01.nc:tos",
                                        "--variable", "ssha=zos",         "--variable",
                                        "omld=mlotst"};
  for (const char* role : field_roles) {
    arguments.push_back("--range");
    arguments.push_back(std::string(role) + "=0:4");
  }
  const tool_result result = run_quicklook(dir.path(), arguments);
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  const decoded_png png = decode(dir / figure_name);
  const figure_layout layout = layout_of(window_grid);
  // Each coloured as what it holds: a positive field sequentially, even in
  // the role of an anomaly.
  EXPECT_EQ(png.at(cell_centre(layout.panels[0], 10, 10)), viridis_at(1, 4));
  EXPECT_EQ(png.at(cell_centre(layout.panels[1], 10, 10)), viridis_at(2, 4));
  EXPECT_EQ(png.at(cell_centre(layout.panels[2], 10, 10)), viridis_at(3, 4));
  EXPECT_EQ(png.at(cell_centre(layout.panels[3], 10, 10)), viridis_at(4, 4));

  const tool_result missing = run_quicklook(
      dir.path(),
      {"--dataset", "ocean_2001-01.nc", "--variable", "ohc=thetao", "--variable", "sst=tos"});
  EXPECT_EQ(missing.exit_status, code_of(exit_status::dataset_failure));
  EXPECT_EQ(missing.standard_error,
            "ncvarid: ncid 65536: NetCDF: Variable not found (variable \"tos\" in "
            "\"ocean_2001-01.nc\")\n");
}

// The window of fields over (time, lat, lon) with `attributes` on each; every
// 97th point holds `special`, the others a ramp along the columns.
void write_window(const fs::path& path, const std::vector<cf_attribute>& attributes,
                  double special) {
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", -30, 0.25),
                                        testing::longitude_coordinate("lon", 30, 0.25)};
  for (const char* role : field_roles) {
    variables.push_back({.name = role,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = attributes,
                         .value = [=](std::size_t k) {
                           return k % 97 == 5 ? special : static_cast<double>(k % nx);
                         }});
  }
  testing::write_cf_dataset(path, {{"time", 1}, {"lat", ny}, {"lon", nx}}, variables);
}

// Whether two figures differ in any pixel that no panel's legend touches.
bool differ_outside_legends(const decoded_png& a, const decoded_png& b,
                            const figure_layout& layout) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const box pixel{static_cast<double>(x), static_cast<double>(y), 1, 1};
      bool in_legend = false;
      for (const panel_layout& panel : layout.panels) {
        in_legend = in_legend || intersect(pixel, panel.legend);
      }
      if (!in_legend && a.at({x + 0.5, y + 0.5}) != b.at({x + 0.5, y + 0.5})) return true;
    }
  }
  return false;
}

// Whether any pixel of `area` of the figure is of `colour`.
bool holds_colour(const decoded_png& png, const box& area, rgb colour) {
  for (double y = std::floor(area.y) + 0.5; y < area.y + area.height; ++y) {
    for (double x = std::floor(area.x) + 0.5; x < area.x + area.width; ++x) {
      if (png.at({x, y}) == colour) return true;
    }
  }
  return false;
}

// A field read --as-stored that holds its declared fill value gets a line
// on standard error (one for each field drawn, in the panels' order) and
// a mark in its panel's legend, and the figure is otherwise the one of the
// same values without the fill value declared; decoded (without options,
// or with --cf) neither.
TEST(ArchiveMaps, MarksAndWarnsOfFieldsThatHoldWhatSohcStatsDoesNotExpect) {
  // Directories of one name, as the title names the directory.
  const scratch_dir noted_root;
  const scratch_dir plain_root;
  const fs::path noted = noted_root / "run";
  const fs::path plain = plain_root / "run";
  fs::create_directory(noted);
  fs::create_directory(plain);
  write_window(noted / "sohc_all.nc", {numbers("_FillValue", NC_FLOAT, {1e20})}, 1e20);
  write_window(plain / "sohc_all.nc", {}, 1e20);
  const tool_result warned = run_quicklook(noted, {"--as-stored", "--fields", "sst,ohc"});
  ASSERT_EQ(warned.exit_status, 0) << warned.standard_error;
  const std::string directory = fs::canonical(noted).string();
  EXPECT_EQ(warned.standard_error, "sohc_quicklook: " + directory +
                                       ": sst holds its _FillValue\n"
                                       "sohc_quicklook: " +
                                       directory + ": ohc holds its _FillValue\n");
  const tool_result quiet = run_quicklook(plain, {"--as-stored", "--fields", "sst,ohc"});
  ASSERT_EQ(quiet.exit_status, 0) << quiet.standard_error;
  EXPECT_EQ(quiet.standard_error, "");

  const decoded_png marked = decode(noted / figure_name);
  const decoded_png unmarked = decode(plain / figure_name);
  const figure_layout layout = layout_of(window_grid, 2);
  EXPECT_FALSE(differ_outside_legends(marked, unmarked, layout));
  for (const panel_layout& panel : layout.panels) {
    // The mark, first in the legend: a triangle on its baseline.
    const double side = layout.text_size(text_points) * 0.8;
    const point inside{panel.legend.x + side / 2,
                       panel.legend.y + panel.legend.height * 0.8 - side / 3};
    EXPECT_EQ(marked.at(inside), notes_colour);
    EXPECT_NE(unmarked.at(inside), notes_colour);
  }

  const std::vector<std::string> decodings[] = {{}, {"--cf"}};
  for (const auto& decoding : decodings) {
    SCOPED_TRACE(decoding.empty() ? "without options" : decoding.front());
    std::vector<std::string> arguments = decoding;
    for (const char* more : {"-o", "decoded.png"}) arguments.push_back(more);
    const tool_result decoded = run_quicklook(noted, arguments);
    ASSERT_EQ(decoded.exit_status, 0) << decoded.standard_error;
    EXPECT_EQ(decoded.standard_error, "");
    const decoded_png png = decode(noted / "decoded.png");
    const point fill = cell_centre(layout_of(window_grid).panels[0], 5, ny - 1);  // point 5
    EXPECT_EQ(png.at(fill), missing_colour);
  }
}

// Decoded, a valid value that is the missing marker -999 itself (here
// stored so where the fill value is another) is drawn missing, as the
// statistics count it, and noted as the others are: a line for each field
// drawn and a mark in its legend. The -999 of a variable that declares
// nothing else, or -999 as its missing_value, is sohc_stats's own marker,
// and no news.
TEST(ArchiveMaps, MarksAValidValueDecodedToTheMissingMarker) {
  const struct {
    const char* name;
    std::vector<cf_attribute> attributes;
    bool noted;
  } cases[] = {
      {"its _FillValue another", {numbers("_FillValue", NC_FLOAT, {1e20})}, true},
      {"the marker its missing_value", {numbers("missing_value", NC_FLOAT, {-999})}, false},
      {"nothing declared", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    const fs::path dir = root / "run";
    fs::create_directory(dir);
    write_window(dir / "sohc_all.nc", c.attributes, -999);
    const tool_result drawn = run_quicklook(dir, {"--fields", "ssha"});
    ASSERT_EQ(drawn.exit_status, 0) << drawn.standard_error;
    EXPECT_EQ(drawn.standard_error,
              c.noted ? "sohc_quicklook: " + fs::canonical(dir).string() +
                            ": ssha holds -999 as a valid value (counted missing)\n"
                      : "");
    const decoded_png png = decode(dir / figure_name);
    const figure_layout layout = layout_of(window_grid, 1);
    const panel_layout& panel = layout.panels[0];
    EXPECT_EQ(holds_colour(png, panel.legend, notes_colour), c.noted);
    EXPECT_EQ(png.at(cell_centre(panel, 5, ny - 1)), missing_colour);  // point 5
  }
}

// sohc_batch --quicklook draws each directory's figure from what its run
// read: the region, the decoding and the notes, byte for byte the figure
// sohc_quicklook draws there with the same options. Decoded, the NaN are
// missing and no news; --as-stored, they are noted.
TEST(ArchiveMaps, BatchFiguresDrawWhatTheBatchRead) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  write_global(root / "d/sohc_all.nc", [](std::size_t field, double latitude, double) {
    return field == 2 && latitude > 5 ? NAN : global_value(field, latitude, 0);
  });
  const struct {
    std::vector<std::string> options;
    bool noted;
  } cases[] = {
      {{"--region", "-10:10,170:-170"}, false},
      {{"--region", "-10:10,170:-170", "--as-stored"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> batch_arguments = c.options;
    batch_arguments.push_back("--quicklook");
    batch_arguments.push_back("d");
    const tool_result batch = testing::run_program(SOHC_BATCH_BINARY, root.path(), batch_arguments);
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    EXPECT_EQ(batch.standard_error.find("sohc_batch: d: ssha holds NaN\n") != std::string::npos,
              c.noted)
        << batch.standard_error;
    const std::string batch_figure = read_file(root / "d" / figure_name);
    const tool_result alone = run_quicklook(root / "d", c.options);
    ASSERT_EQ(alone.exit_status, 0) << alone.standard_error;
    EXPECT_EQ(alone.standard_error,
              c.noted
                  ? "sohc_quicklook: " + fs::canonical(root / "d").string() + ": ssha holds NaN\n"
                  : "");
    EXPECT_TRUE(read_file(root / "d" / figure_name) == batch_figure)
        << "the batch drew another figure than sohc_quicklook";
    EXPECT_EQ(decode(root / "d" / figure_name).width(),
              static_cast<int>(std::ceil(layout_of({80, 80}).width)));
  }
}

}  // namespace
}  // namespace sohc::quicklook
