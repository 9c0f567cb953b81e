// The real sohc_quicklook in a fresh directory: the figure decoded back
// (cairo reads PNG) and checked at the places the program's own layout
// names; every kind of field draws; runs repeat to the byte; failures end
// as sohc_stats's do.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/exit_status.hpp"
#include "common/grid.hpp"
#include "decoded_png.hpp"
#include "netcdf_fixture.hpp"
#include "quicklook/colour_map.hpp"
#include "quicklook/figure_layout.hpp"
#include "quicklook/map_axes.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"
#include "write_failures.hpp"

namespace sohc::quicklook {
namespace {

namespace fs = std::filesystem;
using testing::fixture_variable;
using testing::read_file;
using testing::scratch_dir;

constexpr const char* figure_name = "sohc_all_quicklook.png";
constexpr int default_scale = 2;

testing::tool_result run_quicklook(const fs::path& dir,
                                   const std::vector<std::string>& arguments = {}) {
  return testing::run_program(SOHC_QUICKLOOK_BINARY, dir, arguments);
}

// The four fields with `value(field, i, j)` at point (i, j), 0-based, in
// each of `records` records.
void write_fields(const fs::path& path, const std::function<double(int, int, int)>& value,
                  std::size_t records = 1) {
  std::vector<fixture_variable> variables;
  for (int field = 0; field < 4; ++field) {
    variables.push_back({testing::field_names[static_cast<std::size_t>(field)],
                         {records, ny, nx},
                         NC_FLOAT,
                         records > 1,
                         [=](std::size_t k) {
                           const std::size_t point = k % grid_points;
                           return value(field, static_cast<int>(point % nx),
                                        static_cast<int>(point / nx));
                         }});
  }
  testing::write_dataset(path, variables);
}

figure_layout png_layout() {
  return layout_figure(figure_format::png, default_scale);
}

// The centre of stored point (i, j) of a map drawn with `axes`; without
// them in grid indices, as a dataset without coordinates is drawn.
point centre_of(const panel_layout& panel, int i, int j,
                const map_axes& axes = index_axes(window_grid)) {
  return cell_centre(panel, drawn_column(axes, i), drawn_row(axes, j));
}

TEST(Quicklook, DrawsEachPointWhereTheLayoutSaysInItsColour) {
  const scratch_dir dir;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // ohc: a ramp along x with a missing point, a NaN and extremes beyond the
  // percentiles; sst: the row number, so north (the last row) is on top.
  write_fields(dir / "sohc_all.nc", [=](int field, int i, int j) -> double {
    if (field == 0) {
      if (i == 5 && j == 5) return missing_value;
      if (i == 30 && j == 30) return nan;
      if (i == 10 && j == 10) return 1e6;
      if (i == 20 && j == 20) return -1e6;
      return i;
    }
    if (field == 1) return j;
    return 1.0 + i % 7;
  });
  // Decoded, as without options, the NaN is missing, and no news.
  const testing::tool_result decoded = run_quicklook(dir.path(), {"-o", "decoded.png"});
  ASSERT_EQ(decoded.exit_status, 0) << decoded.standard_error;
  EXPECT_EQ(decoded.standard_output + decoded.standard_error, "");
  EXPECT_EQ(decode(dir / "decoded.png").at(centre_of(png_layout().panels[0], 30, 30)),
            missing_colour);

  const testing::tool_result result = run_quicklook(dir.path(), {"--as-stored"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  // Read as stored, a NaN is what sohc_stats does not expect.
  EXPECT_EQ(result.standard_output + result.standard_error,
            "sohc_quicklook: " + fs::canonical(dir.path()).string() + ": ohc holds NaN\n");

  const decoded_png png = decode(dir / figure_name);
  ASSERT_EQ(cairo_surface_status(png.surface.get()), CAIRO_STATUS_SUCCESS);
  const figure_layout layout = png_layout();
  const colour_table& viridis = colour_table_of(colour_map_kind::sequential);
  const panel_layout& ohc = layout.panels[0];
  const panel_layout& sst = layout.panels[1];
  EXPECT_EQ(png.at(centre_of(ohc, 5, 5)), missing_colour);
  EXPECT_EQ(png.at(centre_of(ohc, 30, 30)), non_finite_colour);
  EXPECT_EQ(png.at(centre_of(ohc, 10, 10)), viridis.back());
  EXPECT_EQ(png.at(centre_of(ohc, 20, 20)), viridis.front());
  // The bar's end markers carry the same colours.
  const box& bar = ohc.colour_bar;
  const double marker_middle = (bar.y - ohc.map.y) / 2;
  EXPECT_EQ(png.at({bar.x + bar.width / 2, bar.y - marker_middle}), viridis.back());
  EXPECT_EQ(png.at({bar.x + bar.width / 2, bar.y + bar.height + marker_middle}), viridis.front());
  // North up: the last row on top in the top colour, the first at the bottom.
  EXPECT_EQ(png.at(centre_of(sst, 100, ny - 1)), viridis.back());
  EXPECT_EQ(png.at(centre_of(sst, 100, 0)), viridis.front());
  EXPECT_LT(centre_of(sst, 100, ny - 1).y, centre_of(sst, 100, 0).y);
}

// A dataset as models write them: the fields over (time, lat, lon), with
// coordinate variables for each dimension. Latitudes run from `first_latitude`
// to `last_latitude`; sst holds the latitude itself. With
// `latitude_per_point`, "lat" is a 2-D variable, which coordinates no
// dimension.
void write_model_output(const fs::path& path, double first_latitude, double last_latitude,
                        bool latitude_per_point = false) {
  const auto check = [](int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); };
  int ncid = 0;
  check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid));
  int time = 0, lat = 0, lon = 0;
  check(nc_def_dim(ncid, "time", NC_UNLIMITED, &time));
  check(nc_def_dim(ncid, "lat", ny, &lat));
  check(nc_def_dim(ncid, "lon", nx, &lon));
  const int lat_dims[] = {lat, lon};
  int time_id = 0, lat_id = 0, lon_id = 0;
  check(nc_def_var(ncid, "time", NC_DOUBLE, 1, &time, &time_id));
  check(nc_def_var(ncid, "lat", NC_DOUBLE, latitude_per_point ? 2 : 1, lat_dims, &lat_id));
  check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &lon, &lon_id));
  const auto text = [&](int variable, const char* name, const std::string& value) {
    check(nc_put_att_text(ncid, variable, name, value.size(), value.data()));
  };
  text(time_id, "units", "days since 2000-01-01");
  text(lat_id, "units", "degrees_north");
  text(lon_id, "units", "degrees_east");
  text(NC_GLOBAL, "title", "model output");
  const int field_dims[] = {time, lat, lon};
  std::vector<int> fields;
  for (const std::string& name : testing::field_names) {
    check(nc_def_var(ncid, name.c_str(), NC_FLOAT, 3, field_dims, &fields.emplace_back()));
  }
  check(nc_enddef(ncid));
  std::vector<double> latitudes(ny);
  std::vector<double> longitudes(nx);
  for (std::size_t j = 0; j < latitudes.size(); ++j) {
    latitudes[j] =
        first_latitude + (last_latitude - first_latitude) * static_cast<double>(j) / (ny - 1);
  }
  for (std::size_t i = 0; i < longitudes.size(); ++i) longitudes[i] = 0.5 * static_cast<double>(i);
  std::vector<double> latitude_values;
  for (const double latitude : latitudes) {
    latitude_values.insert(latitude_values.end(), latitude_per_point ? nx : 1, latitude);
  }
  check(nc_put_var_double(ncid, lat_id, latitude_values.data()));
  check(nc_put_var_double(ncid, lon_id, longitudes.data()));
  const std::size_t first = 0, one = 1;
  const double day = 5113.5;
  check(nc_put_vara_double(ncid, time_id, &first, &one, &day));
  std::vector<float> values(std::size_t{nx} * ny);
  for (std::size_t field = 0; field < fields.size(); ++field) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      // sst a temperature that rises with latitude (coloured sequentially,
      // positive throughout).
      values[k] =
          field == 1 ? static_cast<float>(latitudes[k / nx] + 100.0) : static_cast<float>(k % nx);
    }
    const std::size_t start[] = {0, 0, 0};
    const std::size_t count[] = {1, ny, nx};
    check(nc_put_vara_float(ncid, fields[field], start, count, values.data()));
  }
  check(nc_close(ncid));
}

// Stored from south to north or from north to south, the map has north at
// the top; a latitude that coordinates no dimension leaves the grid as it is
// defined, its last row at the top.
TEST(Quicklook, DrawsNorthUpFromTheDatasetsLatitudes) {
  struct orientation_case {
    const char* name;
    double first_latitude, last_latitude;
    bool latitude_per_point;
    bool first_row_on_top;
  };
  const orientation_case cases[] = {
      {"south to north", -60, 60, false, false},
      {"north to south", 60, -60, false, true},
      {"north to south, latitude of each point", 60, -60, true, false},
  };
  const colour_table& viridis = colour_table_of(colour_map_kind::sequential);
  for (const orientation_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    ASSERT_NO_FATAL_FAILURE(write_model_output(dir / "sohc_all.nc", c.first_latitude,
                                               c.last_latitude, c.latitude_per_point));
    const testing::tool_result result = run_quicklook(dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    const decoded_png png = decode(dir / figure_name);
    ASSERT_EQ(cairo_surface_status(png.surface.get()), CAIRO_STATUS_SUCCESS);
    const figure_layout layout = png_layout();
    const panel_layout& sst = layout.panels[1];
    const rgb top = png.at(cell_centre(sst, 100, 0));
    const rgb bottom = png.at(cell_centre(sst, 100, ny - 1));
    const bool first_row_highest = c.first_latitude > c.last_latitude;
    // The first stored row holds the first latitude: highest or lowest colour.
    const rgb first_row_colour = first_row_highest ? viridis.back() : viridis.front();
    const rgb last_row_colour = first_row_highest ? viridis.front() : viridis.back();
    EXPECT_EQ(top, c.first_row_on_top ? first_row_colour : last_row_colour);
    EXPECT_EQ(bottom, c.first_row_on_top ? last_row_colour : first_row_colour);
  }
}

struct field_case {
  const char* name;
  std::function<double(int, int, int)> value;
};

const field_case field_cases[] = {
    {"no valid point", [](int, int, int) { return static_cast<double>(missing_value); }},
    {"constant", [](int, int, int) { return 5.0; }},
    {"a few points",
     [](int, int i, int j) {
       return (i == 3 && j < 3) ? static_cast<double>(j) : static_cast<double>(missing_value);
     }},
    {"NaN and infinities",
     [](int, int i, int j) {
       if ((i + j) % 3 == 0) return std::numeric_limits<double>::quiet_NaN();
       if ((i + j) % 3 == 1)
         return (i % 2 == 0 ? 1.0 : -1.0) * std::numeric_limits<double>::infinity();
       return 1.0 * i;
     }},
};

void expect_draws_and_repeats(const fs::path& dir) {
  const testing::tool_result first = run_quicklook(dir);
  ASSERT_EQ(first.exit_status, 0) << first.standard_error;
  const std::string figure = read_file(dir / figure_name);
  const decoded_png png = decode(dir / figure_name);
  ASSERT_EQ(cairo_surface_status(png.surface.get()), CAIRO_STATUS_SUCCESS);
  const figure_layout layout = png_layout();
  EXPECT_EQ(cairo_image_surface_get_width(png.surface.get()),
            static_cast<int>(std::ceil(layout.width)));
  EXPECT_EQ(cairo_image_surface_get_height(png.surface.get()),
            static_cast<int>(std::ceil(layout.height)));
  ASSERT_EQ(run_quicklook(dir).exit_status, 0);
  EXPECT_EQ(read_file(dir / figure_name), figure) << "a second run drew another figure";
}

TEST(Quicklook, DrawsEveryKindOfFieldTheSameWayTwice) {
  for (const field_case& c : field_cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    write_fields(dir / "sohc_all.nc", c.value);
    expect_draws_and_repeats(dir.path());
  }
  SCOPED_TRACE("the sample");
  const scratch_dir dir;
  ASSERT_EQ(
      std::system(
          (std::string(SOHC_SAMPLE_GENERATOR) + " " + (dir / "sohc_all.nc").string()).c_str()),
      0);
  expect_draws_and_repeats(dir.path());
}

TEST(Quicklook, WritesPdfAndSvgByTheNamesExtension) {
  const scratch_dir dir;
  write_fields(dir / "sohc_all.nc", [](int field, int i, int) { return field + 0.5 * i; });
  for (const auto& [name, signature] :
       {std::pair{"figure.pdf", "%PDF-"}, std::pair{"figure.svg", "<?xml"}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run_quicklook(dir.path(), {"-o", name}).exit_status, 0);
    const std::string figure = read_file(dir / name);
    EXPECT_TRUE(figure.starts_with(signature));
    ASSERT_EQ(run_quicklook(dir.path(), {"-o", name}).exit_status, 0);
    EXPECT_EQ(read_file(dir / name), figure);
  }
  EXPECT_TRUE(read_file(dir / "figure.svg").find("<svg") != std::string::npos);
  // 180 mm wide, a journal's two columns.
  EXPECT_TRUE(read_file(dir / "figure.pdf").find("/MediaBox [ 0 0 510.236") != std::string::npos);
}

TEST(Quicklook, EndsFailuresAsSohcStatsDoes) {
  const scratch_dir dir;
  // No dataset: the reader's line and status 3, no figure; the same where
  // only some fields are drawn (and read).
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--fields", "ohc,sst"}}) {
    const testing::tool_result result = run_quicklook(dir.path(), options);
    EXPECT_EQ(result.exit_status, code_of(exit_status::dataset_failure));
    EXPECT_EQ(result.standard_error,
              "ncopen: filename \"sohc_all.nc\": No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / figure_name));
  }
  testing::tool_result result;

  write_fields(dir / "sohc_all.nc", [](int, int i, int) { return i; });
  fs::create_directory(dir / "taken.png");
  result = run_quicklook(dir.path(), {"-o", "taken.png"});
  EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
  EXPECT_EQ(result.standard_error, "sohc_quicklook: cannot create \"taken.png\": Is a directory\n");

  // The figure's writes fail past a kilobyte, as on a full disk: no figure
  // is left.
  result = testing::run_program(SOHC_QUICKLOOK_BINARY, dir.path(), {"-o", "full.png"},
                                [] { testing::fail_writes_beyond(1000); });
  EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
  EXPECT_EQ(result.standard_error, "sohc_quicklook: cannot write \"full.png\": File too large\n");
  EXPECT_FALSE(fs::exists(dir / "full.png"));
  // Nothing is written through a link or into a pipe.
  fs::create_symlink(dir / "taken.png", dir / "linked.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  for (const auto& [name, why] : {std::pair{"linked.png", "it is a symbolic link"},
                                  {"pipe.png", "it is not a regular file"}}) {
    result = run_quicklook(dir.path(), {"-o", name});
    EXPECT_EQ(result.exit_status, code_of(exit_status::output_failure));
    EXPECT_EQ(result.standard_error,
              std::string("sohc_quicklook: cannot create \"") + name + "\": " + why + "\n");
  }
  // A directory of the path the user wrote is followed through a link,
  // whoever made it (a cluster's scratch link of its administrator's).
  fs::create_directory(dir / "scratch");
  fs::create_directory_symlink(dir / "scratch", dir / "linked");
  constexpr uid_t another_user = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown((dir / "linked").c_str(), another_user, another_user), 0);
  }
  result = run_quicklook(dir.path(), {"-o", "linked/map.png"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_TRUE(fs::exists(dir / "scratch/map.png"));
}

// Gives every field of the dataset these labels.
void label_fields(const fs::path& path, const std::string& long_name, const std::string& units) {
  int ncid = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_redef(ncid), NC_NOERR);
  for (int variable = 0; variable < 4; ++variable) {
    ASSERT_EQ(nc_put_att_text(ncid, variable, "long_name", long_name.size(), long_name.data()),
              NC_NOERR);
    ASSERT_EQ(nc_put_att_text(ncid, variable, "units", units.size(), units.data()), NC_NOERR);
  }
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// Labels are untrusted text: bytes that are not UTF-8 (each form the
// definition excludes), control characters, and labels longer than the
// reader keeps, in every format of the figure.
TEST(Quicklook, DrawsTheFigureWhateverBytesTheLabelsHold) {
  std::string long_label;
  for (int k = 0; k < 200; ++k) long_label += "\u00e9";  // 400 bytes, cut at 255
  struct label_case {
    const char* name;
    std::string long_name;
    std::string units;
  };
  const label_case cases[] = {
      {"overlong form", "temperature \xE0\x80\x80", "\xC0\xAF"},
      {"surrogate", "heat \xED\xA0\x80 content", "J m-2"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80"},
      {"cut short", "depth \xE2\x82", "\xF0\x9F\x98"},
      {"control characters", "ssh\x01\x1B[31m anomaly\n", "m\t"},
      {"Latin-1", "temp\xE9rature",
       "\xB0"
       "C"},
      {"long multibyte label", long_label, "\u00b0C"},
  };
  for (const label_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    write_fields(dir / "sohc_all.nc", [](int field, int i, int) { return field + 0.5 * i; });
    label_fields(dir / "sohc_all.nc", c.long_name, c.units);
    for (const char* figure : {"figure.png", "figure.pdf", "figure.svg"}) {
      SCOPED_TRACE(figure);
      const testing::tool_result result = run_quicklook(dir.path(), {"-o", figure});
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
      EXPECT_EQ(result.standard_error, "");
      EXPECT_GT(fs::file_size(dir / figure), 1000U);
    }
    EXPECT_EQ(cairo_surface_status(decode(dir / "figure.png").surface.get()), CAIRO_STATUS_SUCCESS);
  }
}

// --fields draws the fields named, in that order, alone on a narrower page
// or side by side; --range fixes a field's colours, so that maps of other
// records or datasets compare; --no-statistics leaves their lines out.
TEST(Quicklook, DrawsTheFieldsNamedWithTheirFixedRanges) {
  const scratch_dir dir;
  // ohc: the row number; sst: the column number, 0 to 640.
  write_fields(dir / "sohc_all.nc", [](int field, int i, int j) {
    return field == 0 ? j : field == 1 ? i : 1.0;
  });
  const testing::tool_result result =
      run_quicklook(dir.path(), {"--fields", "sst,ohc", "--range", "sst=0:1280", "--range",
                                 "ohc=0:100", "--no-statistics", "-o", "two.png"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_error, "");
  const decoded_png png = decode(dir / "two.png");
  ASSERT_TRUE(png.ok());
  const figure_layout layout = layout_figure(figure_format::png, default_scale,
                                             window_shape(2, statistics_display::left_out));
  EXPECT_EQ(png.width(), static_cast<int>(std::ceil(layout.width)));
  EXPECT_EQ(png.height(), static_cast<int>(std::ceil(layout.height)));
  const colour_table& viridis = colour_table_of(colour_map_kind::sequential);
  const panel_layout& sst = layout.panels[0];
  const panel_layout& ohc = layout.panels[1];
  // sst from 0 to 1280: column 320 a quarter up the map, column 640 half.
  EXPECT_EQ(png.at(centre_of(sst, 320, 100)), viridis[64]);
  EXPECT_EQ(png.at(centre_of(sst, 640, 100)), viridis[128]);
  // ohc from 0 to 100: the rows beyond 100 in the top colour.
  EXPECT_EQ(png.at(centre_of(ohc, 10, 50)), viridis[128]);
  EXPECT_EQ(png.at(centre_of(ohc, 10, 200)), viridis.back());

  ASSERT_EQ(run_quicklook(dir.path(), {"--fields", "ssha", "-o", "one.png"}).exit_status, 0);
  const decoded_png one = decode(dir / "one.png");
  const figure_layout single =
      layout_figure(figure_format::png, default_scale, window_shape(1, statistics_display::shown));
  EXPECT_EQ(one.width(), static_cast<int>(std::ceil(single.width)));
  EXPECT_EQ(one.height(), static_cast<int>(std::ceil(single.height)));
  EXPECT_EQ(2 * one.width(), png.width());
}

// The title says which record of how many is drawn; the same fields in a
// dataset of one record give the same figure but for the title, and a
// title of the user's own replaces it.
TEST(Quicklook, TitleSaysWhichRecordOfMany) {
  const auto value = [](int field, int i, int j) { return field + 0.01 * i * j; };
  const scratch_dir one_record;
  const scratch_dir twelve_records;
  write_fields(one_record / "sohc_all.nc", value);
  write_fields(twelve_records / "sohc_all.nc", value, 12);
  std::string figures[2][2];
  for (const auto* dir : {&one_record, &twelve_records}) {
    const std::size_t k = dir == &one_record ? 0 : 1;
    // Directories of one name, as the title names the directory.
    const fs::path run = dir->path() / "run";
    fs::create_directory(run);
    fs::rename(dir->path() / "sohc_all.nc", run / "sohc_all.nc");
    ASSERT_EQ(run_quicklook(run).exit_status, 0);
    figures[k][0] = read_file(run / figure_name);
    ASSERT_EQ(run_quicklook(run, {"--title", "Figure 2"}).exit_status, 0);
    figures[k][1] = read_file(run / figure_name);
    testing::write_file(dir->path() / figure_name, figures[k][0]);
  }
  EXPECT_NE(figures[0][0], figures[1][0]);
  EXPECT_EQ(figures[0][1], figures[1][1]) << "a title of one's own replaces the record's";
  const decoded_png single = decode(one_record / figure_name);
  const decoded_png many = decode(twelve_records / figure_name);
  const figure_layout layout = png_layout();
  const auto rows_differ = [&](double from, double to) {
    for (int y = static_cast<int>(from); y < static_cast<int>(to); ++y) {
      for (int x = 0; x < single.width(); ++x) {
        if (single.at({x + 0.5, y + 0.5}) != many.at({x + 0.5, y + 0.5})) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(rows_differ(0, layout.title.bottom()));
  EXPECT_FALSE(rows_differ(layout.title.bottom(), layout.height));
}

TEST(Quicklook, AnswersItsCommandLine) {
  const scratch_dir dir;
  struct usage_case {
    std::vector<std::string> arguments;
    int status;
    std::string output_start;  // of standard output, or of standard error for errors
  };
  const usage_case cases[] = {
      {{"--help"}, 0, "Draws the four fields"},
      {{"--version"}, 0, "sohc_quicklook "},
      {{"--colour", "red"}, 2, "sohc_quicklook: "},
      {{"-o", "figure.jpg"}, 2, "sohc_quicklook: figure.jpg: the name must end in"},
      {{"--scale", "0"}, 2, "sohc_quicklook: "},
  };
  for (const usage_case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const testing::tool_result result = run_quicklook(dir.path(), c.arguments);
    EXPECT_EQ(result.exit_status, c.status);
    const std::string& text = c.status == 0 ? result.standard_output : result.standard_error;
    EXPECT_TRUE(text.starts_with(c.output_start)) << text;
    if (c.status != 0) {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
  }
}

// Each option's fault ends the run with one line that names the option, the
// text given and what is wrong with it, status 2, and draws nothing.
TEST(Quicklook, NamesWhatIsWrongWithAnOption) {
  const std::string usage = " (see sohc_quicklook --help)\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--fields", "sst,heat"},
       "--fields sst,heat: \"heat\" is not a field (ohc, sst, ssha or omld)"},
      {{"--fields", "sst,sst"}, "--fields sst,sst: \"sst\" is named twice"},
      {{"--fields", ""}, "--fields : \"\" is not a field (ohc, sst, ssha or omld)"},
      {{"--range", "sst=5"}, "--range sst=5: expected FIELD=MIN:MAX"},
      {{"--range", "sst"}, "--range sst: expected FIELD=MIN:MAX"},
      {{"--range", "heat=1:2"},
       "--range heat=1:2: \"heat\" is not a field (ohc, sst, ssha or omld)"},
      {{"--range", "sst=2:1"}, "--range sst=2:1: MIN must be less than MAX"},
      {{"--range", "sst=1:1"}, "--range sst=1:1: MIN must be less than MAX"},
      {{"--range", "sst=1:inf"}, "--range sst=1:inf: MIN and MAX must be finite numbers"},
      {{"--range", "sst=1:2x"}, "--range sst=1:2x: MIN and MAX must be finite numbers"},
      {{"--range", "sst=-1e308:1e308"},
       "--range sst=-1e308:1e308: MAX - MIN must be a finite number"},
      {{"--range", "sst=1:2", "--range", "sst=0:3"},
       "--range sst=0:3: the range of this field is given twice"},
      {{"--series", "mean"}, "--series is for the archive's figure, with --summary"},
      {{"--anomaly"}, "--anomaly is for the archive's figure, with --summary"},
      {{"--summary", "runs.csv", "--range", "sst=1:2"},
       "--range is for the maps of a dataset, not with --summary"},
      {{"--summary", "runs.csv", "--no-statistics"},
       "--no-statistics is for the maps of a dataset, not with --summary"},
      {{"--summary", "runs.csv", "--series", "mean,spread"},
       "--series mean,spread: \"spread\" is not a series (mean, band or range)"},
      {{"--summary", "runs.csv", "--series", "band,band"},
       "--series band,band: \"band\" is named twice"},
      {{"--summary", "runs.csv", "--region", "0:10,0:10"},
       "--region is for the maps of a dataset, not with --summary"},
      {{"--summary", "runs.csv", "--cf"}, "--cf is for the maps of a dataset, not with --summary"},
      {{"--summary", "runs.csv", "--as-stored"},
       "--as-stored is for the maps of a dataset, not with --summary"},
      // The reading options, as sohc_batch reads them.
      {{"--variable", "temp=tos"},
       "--variable temp=tos: unknown role \"temp\": one of ohc, sst, ssha, omld"},
      {{"--variable", "sst=tos", "--variable", "sst=thetao"},
       "--variable sst=thetao: the role is named twice"},
      {{"--fields", "sst", "--variable", "ohc=heat"},
       "--variable ohc=...: the role is not one --fields draws"},
      {{"--variable", "sst=../other/tos.nc:tos"},
       "--variable sst=../other/tos.nc:tos: not a name in the directory: it holds \"..\""},
      {{"--dataset", "/etc/passwd"},
       "--dataset /etc/passwd: not a name in the directory: it is absolute"},
      {{"--record", "-1"}, "--record -1: expected a record's place, a whole number from 0"},
      {{"--region", "20:10,0:10"},
       "--region 20:10,0:10: latitudes from the least to the greatest, within -90 to 90"},
      {{"--region", "north"},
       "--region north: expected LAT_MIN:LAT_MAX,LON_MIN:LON_MAX in degrees"},
      {{"--as-stored", "--cf"},
       "--cf and --as-stored: one way of taking the values, decoded or as stored"},
  };
  for (const auto& [arguments, fault] : cases) {
    SCOPED_TRACE(fault);
    const scratch_dir dir;
    write_fields(dir / "sohc_all.nc", [](int, int i, int) { return i; });
    const testing::tool_result result = run_quicklook(dir.path(), arguments);
    EXPECT_EQ(result.exit_status, code_of(exit_status::usage_error));
    EXPECT_EQ(result.standard_error, "sohc_quicklook: " + fault + usage);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_FALSE(fs::exists(dir / figure_name));
  }
}

}  // namespace
}  // namespace sohc::quicklook
