// Archives as users store them, read by sohc_batch: other names and files,
// packing and fill values, regions of global grids, (longitude, latitude)
// storage. Each variant gives the right numbers (checked against grids
// the tests select and decode themselves) or is refused with one line;
// read --as-stored it gives exactly sohc_stats's outputs, with a warning
// where a field holds what sohc_stats does not expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cf_fixture.hpp"
#include "csv_reading.hpp"
#include "reference_format.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_attribute;
using testing::cf_dimension;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

// The order matters: entry k goes with dump_names[k], with record k of the statistics file and
// with row k + 1 of the summary. The tests index all of them with the same k, so the two arrays
// must be changed together.
const char* const field_roles[] = {"ohc", "sst", "ssha", "omld"};
const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
// Relative to the directory of one run, which is why the tests create a "data" directory beside
// each dataset they run on.
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";

// Directories and summary files in the arguments are relative to `root`: the tests pass "d" or
// "s.csv" and then read root / "d" or root / "s.csv".
tool_result run_batch(const fs::path& root, const std::vector<std::string>& arguments) {
  return testing::run_program(SOHC_BATCH_BINARY, root, arguments);
}

// Builds a numeric attribute and leaves its text empty. The values are given as doubles whatever
// `type` is, so a test can declare an attribute in another precision than its variable's.
cf_attribute numbers(const std::string& name, nc_type type, std::vector<double> values) {
  return {.name = name, .type = type, .values = std::move(values), .text = {}};
}

// A distinct value for each point of a grid, none of them -999.
double pattern(std::size_t point) {
  // Runs from -100 at point 0 to 149.75 at point 999 and then starts again. Steps of 0.25 are
  // exact in a float, so writing and reading the value loses nothing and dumps can be compared
  // byte for byte.
  return static_cast<double>(point % 1000) * 0.25 - 100.0;
}

// The four fields on a grid of `rows` x `columns` with 1-D coordinates,
// one record: each variable as `make` builds it from its name.
void write_fields(const fs::path& path, std::size_t rows, std::size_t columns,
                  const std::function<cf_variable(const std::string&)>& make) {
  // With the default window's 241 rows the latitudes run from -60 to 60. Other extents keep the
  // same start and step, so the coordinates are there to make the dataset complete, not to
  // describe a real grid.
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", -60, 0.5),
                                        testing::longitude_coordinate("lon", 0, 0.5)};
  // The variables are named by role, so a run without --variable finds them. `make` decides type,
  // attributes and dimensions, which must be among "time", "lat" and "lon".
  for (const char* role : field_roles) variables.push_back(make(role));
  testing::write_cf_dataset(path, {{"time", 1}, {"lat", rows}, {"lon", columns}}, variables);
}

// The statistics file and the dump of each field for four equal grids.
struct expected_outputs {
  // One text serves the four dumps, since the four fields hold equal grids.
  std::string dump;
  std::string statistics;
};
// Expected texts come from the reference functions of the test support, computed from a grid the
// test made itself, so an error in the batch's own reading cannot hide in the expectation.
expected_outputs outputs_of(const std::vector<float>& grid) {
  const std::string record = testing::reference_stats_record(testing::reference_stats(grid));
  return {.dump = testing::reference_dump(grid), .statistics = record + record + record + record};
}

// Fits only runs whose four fields hold the same grid. A test that gives each field other values
// has to compare dump by dump, as the one with named variables does.
void expect_outputs(const fs::path& dir, const expected_outputs& expected) {
  for (const char* dump : dump_names) EXPECT_EQ(read_file(dir / dump), expected.dump) << dump;
  EXPECT_EQ(read_file(dir / statistics_path), expected.statistics);
}

// Every output of sohc_stats in `alone` and of the batch in `batch`, alike.
void expect_same_outputs(const fs::path& batch, const fs::path& alone) {
  // Whether a dump exists is compared too, so this also serves runs that are refused: an output
  // missing on one side must be missing on the other. The contents are read only when sohc_stats
  // wrote the file.
  for (const char* dump : dump_names) {
    EXPECT_EQ(fs::exists(batch / dump), fs::exists(alone / dump)) << dump;
    if (fs::exists(alone / dump)) {
      EXPECT_EQ(read_file(batch / dump), read_file(alone / dump));
    }
  }
  // Compared without a check that it exists, unlike the dumps.
  EXPECT_EQ(read_file(batch / statistics_path), read_file(alone / statistics_path));
}

// One way of storing a field, and the grid it stands for.
struct encoding_case {
  // Shown through SCOPED_TRACE, to tell which encoding a failed expectation belongs to.
  const char* name;
  nc_type type;
  // Given to each of the four fields alike, so that one expected grid stands for them all.
  std::vector<cf_attribute> attributes;
  // Takes the point's place in storage order. It returns a double even for short, byte and float
  // variables; the test rounds it as the file does before decoding.
  std::function<double(std::size_t)> raw;  // as stored
  // Gives -999 where the encoding marks the value as missing, otherwise the value as a float.
  std::function<float(double)> decoded;    // as the test decodes a raw value
  // Read as stored: the line of a refusal, or the note on each field.
  std::string refusal;
  // Empty where no warning is expected, as for values outside valid_range.
  std::string note;
};

// Every 97th point holds `special`.
std::function<double(std::size_t)> with_every_97th(double special,
                                                   std::function<double(std::size_t)> rest) {
  // Points 5, 102, 199 and so on are special. The lambda captures by value, so the returned
  // function keeps its own copy of `rest` and can outlive this call.
  return [=](std::size_t k) { return k % 97 == 5 ? special : rest(k); };
}

// -999 is how a missing point stands in a decoded grid. pattern() stays between -100 and 149.75,
// so an ordinary value cannot be taken for it.
float missing_or(bool missing, double value) {
  return missing ? -999.0F : static_cast<float>(value);
}

// Each case states the same storage twice: as attributes for the file, and as a lambda that
// decodes by hand. The two must be kept in step. Only the packed short and byte cases carry a
// refusal; the others are float fields that can be read as stored, where special values go into
// the statistics as plain numbers.
std::vector<encoding_case> encoding_cases() {
  // Whole numbers from -2000 to 1999, which fit a short and cannot meet the fill value -32767.
  // With scale 0.01 and offset 20, point 0 holds -2000 and decodes to about 0.
  const auto packed = [](std::size_t k) { return static_cast<double>(k % 4000) - 2000.0; };
  return {
      {"short packed with scale_factor and add_offset, _FillValue",
       NC_SHORT,
       {numbers("scale_factor", NC_FLOAT, {0.01}), numbers("add_offset", NC_FLOAT, {20.0}),
        numbers("_FillValue", NC_SHORT, {-32767})},
       with_every_97th(-32767, packed),
       [](double raw) {
         // The fill value is compared with the packed number, before scaling. The factor is 0.01F
         // widened to double, because the attribute is stored as a float: using 0.01 would round
         // some points to another float and change the dumps.
         return missing_or(raw == -32767, raw * static_cast<double>(0.01F) + 20.0);
       },
       ": short values packed with scale_factor and add_offset are not read as they are stored",
       ""},
      {"byte packed with scale_factor only",
       NC_BYTE,
       {numbers("scale_factor", NC_DOUBLE, {0.5})},
       [](std::size_t k) { return static_cast<double>(static_cast<int>(k % 200) - 100); },
       [](double raw) { return static_cast<float>(raw * 0.5); },
       ": byte values packed with scale_factor are not read as they are stored",
       ""},
      {"_FillValue of 1e20",
       NC_FLOAT,
       {numbers("_FillValue", NC_FLOAT, {1e20})},
       with_every_97th(1e20, pattern),
       [](double raw) { return missing_or(raw == static_cast<double>(1e20F), raw); },
       "",
       "holds its _FillValue"},
      {"missing_value of -1e34",
       NC_FLOAT,
       {numbers("missing_value", NC_FLOAT, {-1e34})},
       with_every_97th(-1e34, pattern),
       [](double raw) { return missing_or(raw == static_cast<double>(-1e34F), raw); },
       "",
       "holds its missing_value"},
      // Declared in double precision for a float variable: the floats
      // nearest them are meant (1e20F is not 1e20, 0.1F lies above 0.1).
      {"missing_value of 1e20 in double precision",
       NC_FLOAT,
       {numbers("missing_value", NC_DOUBLE, {1e20})},
       with_every_97th(1e20, pattern),
       [](double raw) { return missing_or(raw == static_cast<double>(1e20F), raw); },
       "",
       "holds its missing_value"},
      {"values outside valid_range",
       NC_FLOAT,
       {numbers("valid_range", NC_FLOAT, {-50, 50})},
       pattern,
       [](double raw) { return missing_or(raw < -50 || raw > 50, raw); },
       "",
       ""},
      {"valid_range in double precision, a value at its end",
       NC_FLOAT,
       {numbers("valid_range", NC_DOUBLE, {-50, 0.1})},
       with_every_97th(0.1, pattern),
       [](double raw) { return missing_or(raw < -50 || raw > static_cast<double>(0.1F), raw); },
       "",
       ""},
      {"NaN",
       NC_FLOAT,
       {},
       with_every_97th(NAN, pattern),
       [](double raw) { return missing_or(std::isnan(raw), raw); },
       "",
       "holds NaN"},
  };
}

// The same dataset goes into four directories because each run writes its outputs beside its
// input: "alone" for sohc_stats, "batch" for --as-stored, "decoded" for the default and "cf" for
// --cf. Sharing a directory would let one run's files pass for another's.
TEST(ArchiveReading, EachEncodingIsDecodedByDefaultAndReadAsSohcStatsAsStored) {
  for (const encoding_case& c : encoding_cases()) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    for (const char* dir : {"batch", "decoded", "cf", "alone"}) {
      fs::create_directories(root / dir / "data");
      write_fields(root / dir / "sohc_all.nc", ny, nx, [&](const std::string& name) {
        // The lambda ignores which role it is given except for the name, so the four fields have
        // equal contents.
        return cf_variable{.name = name,
                           .type = c.type,
                           .dimensions = {"time", "lat", "lon"},
                           .attributes = c.attributes,
                           .value = c.raw};
      });
    }
    // As stored: sohc_stats's outputs, line and status; a warning besides.
    const tool_result alone = testing::run_tool(root / "alone");
    const tool_result batch =
        run_batch(root.path(), {"--as-stored", "--summary", "s.csv", "batch"});
    // Holds for refused encodings as well: the batch must then leave the same files as sohc_stats,
    // with the same contents.
    expect_same_outputs(root / "batch", root / "alone");
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    // One header row and one row for each field. It is an ASSERT because the lines below index
    // rows 1 to 4, which a shorter table would not have.
    ASSERT_EQ(table.size(), 5U);
    // Packed integers stop sohc_stats with status 3. The batch keeps that status and line in the
    // summary, in the row of the directory's first field.
    if (!c.refusal.empty()) {
      EXPECT_EQ(alone.exit_status, 3);
      EXPECT_EQ(alone.standard_error, "NCVGT: : ohc" + c.refusal + "\n");
      EXPECT_EQ(table[1][status_column], "3");
      // The summary cell holds the line without its newline, unlike standard error above.
      EXPECT_EQ(table[1][diagnostic_column], "NCVGT: : ohc" + c.refusal);
    } else {
      EXPECT_EQ(alone.exit_status, 0);
      EXPECT_EQ(table[1][status_column], "0");
      // Row 1 + k is the field field_roles[k]; a note is given for each field, not once for the
      // directory.
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(table[1 + k][notes_column], c.note);
        const std::string warning =
            std::string("sohc_batch: batch: ") + field_roles[k] + ' ' + c.note + '\n';
        // One comparison covers both kinds of case: the warning must be present exactly when the
        // case has a note.
        EXPECT_EQ(batch.standard_error.find(warning) != std::string::npos, !c.note.empty())
            << batch.standard_error;
      }
    }
    // An empty cell means the same reading as sohc_stats, so --as-stored leaves no mark here,
    // while the default reading is marked "decoded" further down.
    EXPECT_EQ(table[1][reading_column], "");  // as sohc_stats reads
    // Decoded, without options as with --cf: the statistics and dumps of
    // the grid the test decodes, and nothing noted.
    std::vector<float> decoded(grid_points);
    for (std::size_t k = 0; k < decoded.size(); ++k) {
      // The raw value as the file holds it, in the variable's type.
      double raw = c.raw(k);
      // The file holds 1e20 as the nearest float, which is not the double 1e20. Without this
      // rounding the equality tests in `decoded` would miss the special points. Short and byte
      // values are whole numbers in range and need no rounding.
      if (c.type == NC_FLOAT) raw = static_cast<double>(static_cast<float>(raw));
      // After this the grid holds -999 at the special points, just as the decoded run should see
      // it.
      decoded[k] = c.decoded(raw);
    }
    const tool_result by_default = run_batch(root.path(), {"--summary", "d.csv", "decoded"});
    EXPECT_EQ(by_default.exit_status, 0) << by_default.standard_error;
    // Once decoded, a fill value or NaN has become a missing point, so what is worth a warning
    // when read as stored must give none here. The search is for the directory's prefix, so any
    // note at all on it fails the test.
    EXPECT_EQ(by_default.standard_error.find("sohc_batch: decoded: "), std::string::npos)
        << by_default.standard_error;
    expect_outputs(root / "decoded", outputs_of(decoded));
    const auto decoded_table = testing::read_csv(read_file(root / "d.csv"));
    ASSERT_EQ(decoded_table.size(), 5U);
    EXPECT_EQ(decoded_table[1][reading_column], "decoded");
    EXPECT_EQ(decoded_table[1][notes_column], "");
    // --cf is held to the same expected grid as the default, which ties the two readings together
    // without comparing their files directly.
    const tool_result cf = run_batch(root.path(), {"--cf", "cf"});
    EXPECT_EQ(cf.exit_status, 0) << cf.standard_error;
    expect_outputs(root / "cf", outputs_of(decoded));
  }
}

// Other names, another file name, one variable per file: each field comes
// from what the user named, and the summary says what that was.
TEST(ArchiveReading, ReadsTheVariablesAndFilesTheUserNames) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  // Each field is the pattern shifted by its index: ohc by 0, sst by 1, ssha by 2, omld by 3. A
  // field read from the wrong variable is then off by a whole number and its dump differs.
  const auto variable = [](const std::string& name, int field) {
    return cf_variable{.name = name,
                       .type = NC_FLOAT,
                       .dimensions = {"time", "lat", "lon"},
                       .attributes = {testing::text_attribute("units", "degC")},
                       .value = [=](std::size_t k) { return pattern(k) + field; }};
  };
  const std::vector<cf_dimension> dimensions = {{"time", 1}, {"lat", ny}, {"lon", nx}};
  // Three of the fields share this file, which --dataset names. A --variable without a file part
  // is looked up here.
  testing::write_cf_dataset(root / "d/ocean_2001-01.nc", dimensions,
                            {testing::time_coordinate(15), variable("thetao", 0),
                             variable("zos", 2), variable("mlotst", 3)});
  // Only sst lives here. Its option has the form role=file:variable, which overrides --dataset for
  // that one role.
  testing::write_cf_dataset(root / "d/tos_2001-01.nc", dimensions,
                            {testing::time_coordinate(15), variable("tos", 1)});
  // The directory right after a --variable is a directory, not a value.
  const tool_result batch =
      run_batch(root.path(), {"--dataset", "ocean_2001-01.nc", "--variable", "ohc=thetao",
                              "--variable", "sst=tos_2001-01.nc:tos", "--variable", "ssha=zos",
                              "--summary", "s.csv", "--variable", "omld=mlotst", "d"});
  // The command ends in "--variable omld=mlotst d", so success also shows that the option takes
  // one value and leaves "d" as the directory to run.
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  std::string statistics;
  // Builds the expected statistics by appending one record for each field in role order, the order
  // of the options having no influence.
  for (int field = 0; field < 4; ++field) {
    std::vector<float> grid(grid_points);
    for (std::size_t k = 0; k < grid.size(); ++k) {
      grid[k] = static_cast<float>(pattern(k) + field);
    }
    EXPECT_EQ(read_file(root / "d" / dump_names[field]), testing::reference_dump(grid));
    statistics += testing::reference_stats_record(testing::reference_stats(grid));
  }
  EXPECT_EQ(read_file(root / "d" / statistics_path), statistics);
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  ASSERT_EQ(table.size(), 5U);
  // In role order, to match rows 1 to 4 of the summary.
  const char* const variables[] = {"thetao", "tos", "zos", "mlotst"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(table[1 + k][variable_column], variables[k]);
    // Index 1 is sst, the field with a file of its own.
    EXPECT_EQ(table[1 + k][file_column], k == 1 ? "tos_2001-01.nc" : "ocean_2001-01.nc");
    // Rows by columns of the grid read, here the default window.
    EXPECT_EQ(table[1 + k][region_column], "241x641");
    EXPECT_EQ(table[1 + k][units_column], "degC");
    // Day 15 of the time coordinate is 16 January 2000. The file names say 2001-01, so this shows
    // that the date comes from the coordinate and not from the name.
    EXPECT_EQ(table[1 + k][date_column], "2000-01-16");
  }
}

// A global grid of 0.25 degrees, and a field whose value tells its point.
constexpr std::size_t global_rows = 720;
// 1440 columns of 0.25 degrees make the full 360; 720 rows make 180.
constexpr std::size_t global_columns = 1440;
// Row 3, column 7 gives 6007. The factor 2000 exceeds the 1440 columns, so no two points share a
// value, and the largest, 1439439, is below 2^24 and exact in a float. A wrong row, column or
// order therefore shows in the dump.
double global_value(std::size_t row, std::size_t column) {
  return static_cast<double>(row) * 2000.0 + static_cast<double>(column);
}

// Describes only the coordinates. The stored values depend on row and column alone, so grids that
// differ in direction or origin hold the same numbers at the same places.
struct global_grid {
  double first_latitude;  // -89.875 south to north, 89.875 north to south
  // Signed: 0.25 when rows run northward, -0.25 when they run southward. The sign has to agree
  // with first_latitude or the rows leave the globe.
  double latitude_step;
  double first_longitude;  // 0.125 for 0..360, -179.875 for -180..180
};

// Grid points are cell centres, at 0.125 plus multiples of 0.25, so the whole-degree bounds used
// in the tests fall between points and no point lies on an edge.
void write_global(const fs::path& path, const global_grid& grid) {
  std::vector<cf_variable> variables = {
      testing::time_coordinate(0),
      testing::latitude_coordinate("lat", grid.first_latitude, grid.latitude_step),
      testing::longitude_coordinate("lon", grid.first_longitude, 0.25)};
  for (const char* role : field_roles) {
    variables.push_back({.name = role,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {},
                         .value = [](std::size_t k) {
                           // With one record stored (time, lat, lon), k counts along rows: k =
                           // 1441 is row 1, column 1 and holds 2001.
                           return global_value(k / global_columns, k % global_columns);
                         }});
  }
  testing::write_cf_dataset(path, {{"time", 1}, {"lat", global_rows}, {"lon", global_columns}},
                            variables);
}

// The rows of the grid whose latitudes lie in [low, high], in its order,
// and its columns from longitude `west` eastward to `east`.
std::vector<float> selected(const global_grid& grid, double low, double high, double west,
                            double east) {
  // Checks each row and column instead of computing index ranges, so the expectation does not
  // repeat the arithmetic a reader might use.
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < global_rows; ++row) {
    const double latitude = grid.first_latitude + grid.latitude_step * static_cast<double>(row);
    if (latitude >= low && latitude <= high) rows.push_back(row);
  }
  // The two fmod calls bring a difference into 0 up to 360 even when negative: from 170 to -170 is
  // -340, then 20. A box of the full circle would come out with width 0, so this helper is for
  // narrower boxes.
  const double width = std::fmod(std::fmod(east - west, 360.0) + 360.0, 360.0);
  std::vector<std::pair<double, std::size_t>> columns;
  for (std::size_t column = 0; column < global_columns; ++column) {
    const double longitude = grid.first_longitude + 0.25 * static_cast<double>(column);
    // Degrees eastward from `west`, the same for both ways of storing longitudes: from 170, the
    // stored -179.875 and 180.125 both lie 10.125 away.
    const double distance = std::fmod(std::fmod(longitude - west, 360.0) + 360.0, 360.0);
    if (distance <= width) columns.emplace_back(distance, column);
  }
  // Sorting by distance puts the columns in eastward order even where the box crosses the end of
  // the stored row. For -20:20 on a 0..360 grid the first column is 340.125, and 0.125 comes after
  // 359.875.
  std::sort(columns.begin(), columns.end());
  std::vector<float> values;
  // Rows stay in the dataset's own order, so a grid stored north to south gives its northern row
  // first.
  for (const std::size_t row : rows) {
    for (const auto& [distance, column] : columns) {
      values.push_back(static_cast<float>(global_value(row, column)));
    }
  }
  return values;
}

TEST(ArchiveReading, ARegionTakesTheBoxesPointsEastwardInTheDatasetsOrderOfRows) {
  // The box is given twice, as text for the command line and as numbers for selected(). Both must
  // say the same, or the test compares two different regions.
  struct region_case {
    const char* name;
    global_grid grid;
    const char* region;
    double low, high, west, east;
    // Rows by columns expected in the summary: 10 degrees at 0.25 make 40 points, 40 degrees make
    // 160, and 170 to -170 makes 80.
    const char* extent;
  };
  const global_grid south_to_north = {-89.875, 0.25, 0.125};
  const region_case cases[] = {
      {"a box inside", south_to_north, "10:20,30:40", 10, 20, 30, 40, "40x40"},
      {"across 0 degrees", south_to_north, "-5:5,-20:20", -5, 5, -20, 20, "40x160"},
      {"across 180 degrees", south_to_north, "0:10,170:-170", 0, 10, 170, -170, "40x80"},
      {"longitudes stored -180..180, across 180 degrees",
       {-89.875, 0.25, -179.875},
       "0:10,170:-170",
       0,
       10,
       170,
       -170,
       "40x80"},
      {"latitudes stored north to south",
       {89.875, -0.25, 0.125},
       "10:20,30:40",
       10,
       20,
       30,
       40,
       "40x40"},
  };
  for (const region_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    write_global(root / "d/sohc_all.nc", c.grid);
    const tool_result batch =
        run_batch(root.path(), {"--region", c.region, "--summary", "s.csv", "d"});
    // Without a successful run the dumps would be missing and each later check would fail for the
    // same cause, so the test stops here.
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    expect_outputs(root / "d", outputs_of(selected(c.grid, c.low, c.high, c.west, c.east)));
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][region_column], c.extent);
    // A chosen region is not reported as part of a larger grid, although the dataset is larger
    // than what was read.
    EXPECT_EQ(table[1][notes_column], "");
  }
}

// Coordinates as the CF conventions find them, whatever they are named:
// lat(latitude) and lon(longitude), as some climatologies store them, and
// their units held as strings (netCDF-4 written through HDF5 tools), which
// also name the fields' units in the summary.
TEST(ArchiveReading, CoordinatesAreFoundByWhatTheySayNotByTheirNames) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  // Takes the variable by value and returns the changed copy, so the fixture's coordinate stays a
  // plain description that is retyped only here.
  const auto as_string = [](cf_variable variable) {
    for (auto& attribute : variable.attributes) attribute.type = NC_STRING;
    return variable;
  };
  cf_variable latitude = as_string(testing::latitude_coordinate("lat", -12, 0.1));
  cf_variable longitude = as_string(testing::longitude_coordinate("lon", 0, 0.1));
  // The variable is still called "lat" while its dimension is now "latitude". Matching a variable
  // with the name of the dimension therefore finds nothing; what is left to go by is what the
  // variable says of itself.
  latitude.dimensions = {"latitude"};
  longitude.dimensions = {"longitude"};
  std::vector<cf_variable> variables = {testing::time_coordinate(0), latitude, longitude};
  // The fields name the dimensions, not the coordinate variables, and have string units too, which
  // the summary check at the end reads back.
  for (const char* role : field_roles) {
    variables.push_back(
        {.name = role,
         .type = NC_FLOAT,
         .dimensions = {"time", "latitude", "longitude"},
         .attributes = {{.name = "units", .type = NC_STRING, .values = {}, .text = "degC"}},
         .value = pattern});
  }
  testing::write_cf_dataset(root / "d/sohc_all.nc",
                            {{"time", 1}, {"latitude", ny}, {"longitude", nx}}, variables);
  const tool_result batch = run_batch(root.path(), {"--region", "-10.05:10.05,10.05:20.05",
                                                    "--stats-only", "--summary", "s.csv", "d"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  ASSERT_EQ(table.size(), 5U);
  // Latitudes step by 0.1, and the bounds lie halfway between points so rounding cannot matter:
  // -10.0 to 10.0 makes 201 rows, and 10.1 to 20.0 makes 100 columns.
  EXPECT_EQ(table[1][region_column], "201x100");
  EXPECT_EQ(table[1][units_column], "degC");
}

// Coordinates stored as floats: a bound written as a grid point's
// coordinate (10.1, whose float lies above it) holds that point.
TEST(ArchiveReading, ARegionsBoundsHoldTheGridPointsOfFloatCoordinates) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  cf_variable latitude = testing::latitude_coordinate("lat", -12, 0.1);
  cf_variable longitude = testing::longitude_coordinate("lon", 0, 0.1);
  // As a float 10.1 becomes about 10.1000004, and -10.1 goes as far the other way. Compared
  // plainly with the bounds as doubles, the edge points would fall just outside the box.
  latitude.type = NC_FLOAT;
  longitude.type = NC_FLOAT;
  std::vector<cf_variable> variables = {testing::time_coordinate(0), latitude, longitude};
  for (const char* role : field_roles) {
    variables.push_back({.name = role,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {},
                         .value = pattern});
  }
  testing::write_cf_dataset(root / "d/sohc_all.nc", {{"time", 1}, {"lat", ny}, {"lon", nx}},
                            variables);
  const tool_result batch = run_batch(
      root.path(), {"--region", "-10.1:10.1,10.1:20.1", "--stats-only", "--summary", "s.csv", "d"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  ASSERT_EQ(table.size(), 5U);
  // Both edges count: -10.1 to 10.1 in steps of 0.1 is 203 rows and 10.1 to 20.1 is 101 columns.
  // Losing the edge points would give smaller numbers.
  EXPECT_EQ(table[1][region_column], "203x101");
}

// Without a region, a global grid is read as sohc_stats reads it, its corner,
// with a note; a variable stored (time, lon, lat) too, its window in
// storage order however its values are taken (decoded by default, or with
// --cf), as sohc_stats reads it.
TEST(ArchiveReading, AGridLargerThanTheWindowOrStoredLongitudeFirstIsNoted) {
  const scratch_dir root;
  // The fields are 700 longitudes by 650 latitudes in storage. Both extents are at least the
  // window's 241 by 641, so the window fits even though it cuts across the axes in the unusual
  // order.
  const auto write_longitude_first = [](const fs::path& path) {
    std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                          testing::latitude_coordinate("lat", -80, 0.2),
                                          testing::longitude_coordinate("lon", 0, 0.5)};
    for (const char* role : field_roles) {
      variables.push_back({.name = role,
                           .type = NC_FLOAT,
                           .dimensions = {"time", "lon", "lat"},
                           .attributes = {},
                           .value = [](std::size_t k) { return pattern(k); }});
    }
    // The order of this list does not set the order of a field's axes; each variable's own
    // `dimensions` does, and there longitude comes first.
    testing::write_cf_dataset(path, {{"time", 1}, {"lat", 650}, {"lon", 700}}, variables);
  };
  for (const char* dir : {"global", "global_alone", "swapped", "swapped_alone", "swapped_cf"}) {
    fs::create_directories(root / dir / "data");
  }
  write_global(root / "global/sohc_all.nc", {-89.875, 0.25, 0.125});
  // Copied, not written again, so both programs read the same file contents.
  fs::copy(root / "global/sohc_all.nc", root / "global_alone/sohc_all.nc");
  write_longitude_first(root / "swapped/sohc_all.nc");
  fs::copy(root / "swapped/sohc_all.nc", root / "swapped_alone/sohc_all.nc");
  fs::copy(root / "swapped/sohc_all.nc", root / "swapped_cf/sohc_all.nc");

  // Two directories in one run, without options: each must match its own sohc_stats run, and each
  // must be named in its own note.
  const tool_result batch = run_batch(root.path(), {"global", "swapped"});
  EXPECT_EQ(batch.exit_status, 0) << batch.standard_error;
  testing::run_tool(root / "global_alone");
  testing::run_tool(root / "swapped_alone");
  expect_same_outputs(root / "global", root / "global_alone");
  expect_same_outputs(root / "swapped", root / "swapped_alone");
  EXPECT_NE(
      batch.standard_error.find(
          "sohc_batch: global: ohc is larger than the block read (--whole-grid reads all of it)\n"),
      std::string::npos)
      << batch.standard_error;
  // The two remarks on one field are joined into a single line, so the text must be matched whole,
  // including the ", is " between them.
  EXPECT_NE(batch.standard_error.find("sohc_batch: swapped: ohc is larger than the block read "
                                      "(--whole-grid reads all of it), is "
                                      "stored (longitude, latitude)\n"),
            std::string::npos)
      << batch.standard_error;

  // --cf decodes the values but leaves the window in storage order, so the outputs must still
  // equal those of sohc_stats. The fields have no attributes that decoding would change.
  const tool_result cf = run_batch(root.path(), {"--cf", "swapped_cf"});
  ASSERT_EQ(cf.exit_status, 0) << cf.standard_error;
  EXPECT_NE(cf.standard_error.find("sohc_batch: swapped_cf: ohc is larger than the block read "
                                   "(--whole-grid reads all of it), is "
                                   "stored (longitude, latitude)\n"),
            std::string::npos)
      << cf.standard_error;
  expect_same_outputs(root / "swapped_cf", root / "swapped_alone");
}

// --whole-grid reads each variable's last two dimensions whatever their
// extent, in storage order; the default window's extent gives exactly
// sohc_stats's outputs. Without it, a grid smaller than the window is
// refused: with sohc_stats's line where the batch reads as sohc_stats
// does, else with its extent and the option.
TEST(ArchiveReading, TheWholeGridIsReadWhateverItsExtent) {
  // Rows and columns as stored, since the fields here have latitude first.
  struct extent_case {
    const char* name;
    std::size_t rows, columns;
  };
  const extent_case cases[] = {
      {"smaller than the window", 100, 200},
      {"the window's extent", ny, nx},
      {"a quarter-degree global grid", global_rows, global_columns},
      {"one point", 1, 1},
  };
  for (const extent_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    // "whole" and "window" keep the outputs of the two batch readings apart, and "alone" is there
    // for sohc_stats, which is run only for the case with the window's own extent.
    for (const char* dir : {"whole", "window", "alone"}) {
      fs::create_directories(root / dir / "data");
      write_fields(root / dir / "sohc_all.nc", c.rows, c.columns, [](const std::string& name) {
        return cf_variable{.name = name,
                           .type = NC_FLOAT,
                           .dimensions = {"time", "lat", "lon"},
                           .attributes = {},
                           .value = pattern};
      });
    }
    const tool_result whole =
        run_batch(root.path(), {"--whole-grid", "--summary", "whole.csv", "whole"});
    ASSERT_EQ(whole.exit_status, 0) << whole.standard_error;
    std::vector<float> grid(c.rows * c.columns);
    // pattern() depends only on the place in storage, so the expected grid is the same loop for
    // any extent, down to the single point.
    for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = static_cast<float>(pattern(k));
    expect_outputs(root / "whole", outputs_of(grid));
    const auto table = testing::read_csv(read_file(root / "whole.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][region_column], std::to_string(c.rows) + 'x' + std::to_string(c.columns));
    // Reading the whole grid leaves nothing out, so the note on a larger grid must not appear.
    EXPECT_EQ(table[1][notes_column], "");

    const tool_result window = run_batch(root.path(), {"--summary", "window.csv", "window"});
    // Rows alone decide here: the cases have 100, 241, 720 and 1 of them, and no case has enough
    // rows but too few columns. A new case of that kind would need the columns tested too.
    const bool smaller = c.rows < static_cast<std::size_t>(ny);
    // The batch ends with 1 when a directory is refused; the 3 of sohc_stats appears in the
    // summary's status column instead.
    EXPECT_EQ(window.exit_status, smaller ? 1 : 0) << window.standard_error;
    const auto window_table = testing::read_csv(read_file(root / "window.csv"));
    ASSERT_EQ(window_table.size(), 5U);
    if (smaller) {
      // Read as sohc_stats reads, with sohc_stats's line.
      EXPECT_EQ(window_table[1][diagnostic_column],
                "NCVGT: : NetCDF: Start+count exceeds dimension bound");
      // The option names the variable and file that would be read anyway. It changes no input, but
      // the batch no longer counts as reading like sohc_stats, so the line gains the explanation
      // and the option that helps.
      const tool_result named = run_batch(
          root.path(), {"--variable", "ohc=sohc_all.nc:ohc", "--summary", "named.csv", "window"});
      EXPECT_EQ(named.exit_status, 1) << named.standard_error;
      const auto named_table = testing::read_csv(read_file(root / "named.csv"));
      ASSERT_EQ(named_table.size(), 5U);
      EXPECT_EQ(named_table[1][diagnostic_column],
                "NCVGT: : NetCDF: Start+count exceeds dimension bound (\"ohc\" has a grid of " +
                    std::to_string(c.rows) + 'x' + std::to_string(c.columns) +
                    ", smaller than the window's 241x641: --whole-grid reads it whole)");
    } else if (c.rows == static_cast<std::size_t>(ny)) {
      // Only a grid of exactly the window's extent is compared here; the larger grid's window is
      // checked against sohc_stats in the test on notes.
      testing::run_tool(root / "alone");
      expect_same_outputs(root / "window", root / "alone");
    }
  }
}

// A whole grid stored (time, lon, lat) is read --as-stored in storage
// order, and decoded (by default, or with --cf) as (lat, lon), as a region
// is: the dumps run along latitude rows, and the figure is the one of a
// region that holds every point, drawn against its latitudes and
// longitudes.
TEST(ArchiveReading, AWholeGridStoredLongitudeFirstIsDecodedLatitudeFirst) {
  // Unequal extents, so a grid turned the wrong way cannot pass: 30x50 and 50x30 differ in the
  // summary as well as in the dumps.
  constexpr std::size_t latitudes = 30;
  constexpr std::size_t longitudes = 50;
  const auto write_longitude_first = [](const fs::path& path) {
    std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                          testing::latitude_coordinate("lat", -80, 0.2),
                                          testing::longitude_coordinate("lon", 0, 0.5)};
    for (const char* role : field_roles) {
      variables.push_back({.name = role,
                           .type = NC_FLOAT,
                           .dimensions = {"time", "lon", "lat"},
                           .attributes = {},
                           .value = pattern});
    }
    testing::write_cf_dataset(path, {{"time", 1}, {"lat", latitudes}, {"lon", longitudes}},
                              variables);
  };
  // For each set of options, the extent expected in the output and the place in storage each
  // output point comes from.
  struct order_case {
    std::vector<std::string> arguments;
    std::size_t rows, columns;
    // Storage runs over latitudes fastest, so a point is at longitude * 30 + latitude. As stored,
    // the row is the longitude; decoded, the row is the latitude, and row 2, column 3 comes from
    // place 3 * 30 + 2 = 92.
    std::function<std::size_t(std::size_t, std::size_t)> stored_at;  // of (row, column)
  };
  const order_case cases[] = {
      {{"--whole-grid", "--as-stored"},
       longitudes,
       latitudes,
       [](std::size_t row, std::size_t column) { return row * latitudes + column; }},
      {{"--whole-grid"},
       latitudes,
       longitudes,
       [](std::size_t row, std::size_t column) { return column * latitudes + row; }},
      {{"--whole-grid", "--cf"},
       latitudes,
       longitudes,
       [](std::size_t row, std::size_t column) { return column * latitudes + row; }},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    write_longitude_first(root / "d/sohc_all.nc");
    std::vector<std::string> arguments = c.arguments;
    // The directory must come last, after the value of --summary.
    for (const char* more : {"--summary", "s.csv", "d"}) arguments.push_back(more);
    const tool_result batch = run_batch(root.path(), arguments);
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    std::vector<float> grid;
    // Walks the output row by row, the order in which the dump lists its points, and looks up each
    // point's place in storage.
    for (std::size_t row = 0; row < c.rows; ++row) {
      for (std::size_t column = 0; column < c.columns; ++column) {
        grid.push_back(static_cast<float>(pattern(c.stored_at(row, column))));
      }
    }
    expect_outputs(root / "d", outputs_of(grid));
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][region_column], std::to_string(c.rows) + 'x' + std::to_string(c.columns));
  }

  // The figures need a directory of their own, since the one in the loop is gone with each case's
  // scratch_dir. Only one dataset is needed, as the two runs write differently named images.
  const scratch_dir root;
  fs::create_directories(root / "d");
  write_longitude_first(root / "d/sohc_all.nc");
  const tool_result whole = testing::run_program(SOHC_QUICKLOOK_BINARY, root / "d",
                                                 {"--whole-grid", "--cf", "-o", "whole.png"});
  ASSERT_EQ(whole.exit_status, 0) << whole.standard_error;
  // This box holds every point: the latitudes run from -80 to -74.2 and the longitudes from 0 to
  // 24.5. It takes the path of a region, so equal images show that --whole-grid turns the grid in
  // the same way.
  const tool_result region = testing::run_program(
      SOHC_QUICKLOOK_BINARY, root / "d", {"--region", "-90:90,0:360", "--cf", "-o", "region.png"});
  ASSERT_EQ(region.exit_status, 0) << region.standard_error;
  // EXPECT_TRUE on a comparison, because EXPECT_EQ would print both images' bytes when they
  // differ.
  EXPECT_TRUE(read_file(root / "d/whole.png") == read_file(root / "d/region.png"));
}

// A whole grid that cannot be read is refused for what it is: one that
// holds no point, or more rows or columns than a field has room for the
// coordinates of (though few points), is not said to hold too many points.
TEST(ArchiveReading, AWholeGridThatCannotBeReadIsRefusedForWhatItIs) {
  struct refused_grid {
    std::size_t rows, columns;
    // The end of the diagnostic, after the extent. The limits are tested one past the edge, 65537
    // against 65536, with a single row or column so that the number of points stays small.
    std::string why;
  };
  const refused_grid cases[] = {
      {0, 10, "which holds no point"},  // rows along an unlimited dimension, none written
      {10, 0, "which holds no point"},
      {1, 65537, "more columns than a field may have (65536)"},
      {65537, 1, "more rows than a field may have (65536)"},
  };
  for (const refused_grid& c : cases) {
    // Used both to name the case and as part of the expected line, so the message must give the
    // extent as rows by columns.
    const std::string grid = std::to_string(c.rows) + 'x' + std::to_string(c.columns);
    SCOPED_TRACE(grid);
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    write_fields(root / "d/sohc_all.nc", c.rows, c.columns, [](const std::string& name) {
      return cf_variable{.name = name,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {},
                         .value = pattern};
    });
    const tool_result batch = run_batch(root.path(), {"--whole-grid", "--summary", "s.csv", "d"});
    // The batch itself ends with 1, while the row in the summary carries the directory's status 3.
    EXPECT_EQ(batch.exit_status, 1) << batch.standard_error;
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][status_column], "3");
    EXPECT_EQ(table[1][diagnostic_column], "NCVGT: : \"ohc\" has a grid of " + grid + ", " + c.why);
  }
}

// A 4-D variable (time, level, rows, columns) is read at the level and
// record named, or refused with a line that names --level (sohc_stats's
// own line where the batch reads as sohc_stats does); a level or record
// beyond the variable's is refused with the number it has.
TEST(ArchiveReading, AFourDimensionalVariableIsReadAtItsLevel) {
  constexpr std::size_t records = 2;
  constexpr std::size_t levels = 3;
  // Splits a place in storage into the point within a grid and the grid's number. Grids differ by
  // 1000 and the pattern spans less than 250, so a value from the wrong record or level cannot
  // look right.
  const auto value = [](std::size_t k) {
    const std::size_t at = k % grid_points;
    const std::size_t slice = k / grid_points;  // record * levels + level
    return pattern(at) + static_cast<double>(slice) * 1000.0;
  };
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  std::vector<cf_variable> variables = {
      testing::time_coordinate(0),
      testing::latitude_coordinate("lat", -60, 0.5),
      testing::longitude_coordinate("lon", 0, 0.5),
      {.name = "lev",
       .type = NC_DOUBLE,
       .dimensions = {"lev"},
       .attributes = {testing::text_attribute("units", "m"),
                      testing::text_attribute("positive", "down")},
       .value = [](std::size_t k) { return 5.0 + 10.0 * static_cast<double>(k); }}};
  for (const char* role : field_roles) {
    variables.push_back({.name = role,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lev", "lat", "lon"},
                         .attributes = {},
                         .value = value});
  }
  // Lists the dimensions with their lengths; two records of three levels make six grids in each
  // field.
  testing::write_cf_dataset(root / "d/sohc_all.nc",
                            {{"time", records}, {"lev", levels}, {"lat", ny}, {"lon", nx}},
                            variables);

  const tool_result batch =
      run_batch(root.path(), {"--level", "2", "--record", "1", "--summary", "s.csv", "d"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  std::vector<float> grid(grid_points);
  for (std::size_t k = 0; k < grid.size(); ++k) {
    // Record 1, level 2 is slice 1 * 3 + 2 = 5, so the expected values are the pattern plus 5000.
    // Mixing up record and level would give another slice.
    grid[k] = static_cast<float>(value((1 * levels + 2) * grid_points + k));
  }
  expect_outputs(root / "d", outputs_of(grid));
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  ASSERT_EQ(table.size(), 5U);
  // The number of records in the file, not the record that was read; that one is named in the
  // reading column.
  EXPECT_EQ(table[1][records_column], "2");
  EXPECT_EQ(table[1][grid_column], "241x641");
  EXPECT_EQ(table[1][reading_column], "decoded record 1 level 2");
  // The level read, and where its coordinate puts it.
  EXPECT_EQ(table[1][level_column], "2");
  // Level 2 of the coordinate: 5 + 10 * 2 = 25.
  EXPECT_EQ(table[1][level_value_column], "25");
  EXPECT_EQ(table[1][level_units_column], "m");

  struct refusal_case {
    std::vector<std::string> arguments;
    std::string diagnostic;
  };
  // The first two read as sohc_stats does and keep its bare line. The others use a further option
  // and get the explanation. The last one names a valid level, so the shape is accepted and it is
  // the record that is refused: places count from 0, so two records end at 1.
  const refusal_case cases[] = {
      {{}, "NCVGT: : NetCDF: NC_MAX_DIMS exceeded"},  // as sohc_stats says it
      {{"--as-stored"}, "NCVGT: : NetCDF: NC_MAX_DIMS exceeded"},
      {{"--variable", "ohc=sohc_all.nc:ohc"},
       "NCVGT: : NetCDF: NC_MAX_DIMS exceeded (\"ohc\" has 4 dimensions, (time, level, rows, "
       "columns): --level K reads its level K)"},
      {{"--level", "3"},
       "NCVGT: : NetCDF: Index exceeds dimension bound (\"ohc\" has 3 levels, from 0; level 3 "
       "is beyond them)"},
      {{"--level", "0", "--record", "2"},
       "NCVGT: : NetCDF: Index exceeds dimension bound (\"ohc\" has 2 records, from 0; record 2 "
       "is beyond them)"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    std::vector<std::string> arguments = c.arguments;
    for (const char* more : {"--summary", "refused.csv", "d"}) arguments.push_back(more);
    // Runs in the directory that was read successfully above; a separate summary file keeps the
    // refusals from mixing with that run's rows.
    const tool_result refused = run_batch(root.path(), arguments);
    EXPECT_EQ(refused.exit_status, 1);
    const auto refused_table = testing::read_csv(read_file(root / "refused.csv"));
    ASSERT_EQ(refused_table.size(), 5U);
    EXPECT_EQ(refused_table[1][status_column], "3");
    EXPECT_EQ(refused_table[1][diagnostic_column], c.diagnostic);
  }
}

// Read as sohc_stats reads (no reading option, its values decoded or
// --as-stored), a batch's and a figure's refusal of a variable's shape is
// sohc_stats's own line, status 3; any other reading option and the line
// says what the variable is and what reads it.
TEST(ArchiveReading, AShapeRefusedAsSohcStatsReadsHasSohcStatsLine) {
  // Each case sets the shape of the whole dataset, and the fields use its dimensions in the order
  // of `field_dimensions`.
  struct shape_case {
    const char* name;
    std::vector<cf_dimension> dimensions;
    std::vector<std::string> field_dimensions;
    // Goes after sohc_stats's line and a space, so the original line stays readable at the front.
    std::string explained;  // in the line of a batch that reads otherwise
  };
  const shape_case cases[] = {
      {"four dimensions",
       {{"time", 1}, {"lev", 2}, {"lat", ny}, {"lon", nx}},
       {"time", "lev", "lat", "lon"},
       "(\"ohc\" has 4 dimensions, (time, level, rows, columns): --level K reads its level K)"},
      {"a grid smaller than the window",
       {{"time", 1}, {"lat", 100}, {"lon", 200}},
       {"time", "lat", "lon"},
       "(\"ohc\" has a grid of 100x200, smaller than the window's 241x641: --whole-grid reads "
       "it whole)"},
      {"no record",
       {{"time", 0}, {"lat", ny}, {"lon", nx}},  // unlimited, none written
       {"time", "lat", "lon"},
       "(\"ohc\" has 0 records, from 0; record 0 is beyond them)"},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    std::vector<cf_variable> variables;
    for (const char* role : field_roles) {
      // No coordinate variables are written, so nothing but the fields' shape is there to cause a
      // refusal.
      variables.push_back({.name = role,
                           .type = NC_FLOAT,
                           .dimensions = c.field_dimensions,
                           .attributes = {},
                           .value = pattern});
    }
    // Separate directories for sohc_stats, the plain batch, the figure and the batch with a named
    // variable. The --as-stored run shares "batch", with a summary of its own.
    for (const char* dir : {"alone", "batch", "figure", "named"}) {
      fs::create_directories(root / dir / "data");
      testing::write_cf_dataset(root / dir / "sohc_all.nc", c.dimensions, variables);
    }
    const tool_result alone = testing::run_tool(root / "alone");
    // The expected line is taken from this run and not written out, so the test must stop if
    // sohc_stats did not refuse the shape.
    ASSERT_EQ(alone.exit_status, 3) << alone.standard_error;
    // Cut at the newline, because the summary holds the diagnostic without it.
    const std::string line = alone.standard_error.substr(0, alone.standard_error.find('\n'));

    EXPECT_EQ(run_batch(root.path(), {"--summary", "s.csv", "batch"}).exit_status, 1);
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][status_column], "3");
    EXPECT_EQ(table[1][diagnostic_column], line);
    EXPECT_EQ(
        run_batch(root.path(), {"--as-stored", "--summary", "stored.csv", "batch"}).exit_status, 1);
    const auto stored = testing::read_csv(read_file(root / "stored.csv"));
    ASSERT_EQ(stored.size(), 5U);
    EXPECT_EQ(stored[1][diagnostic_column], line);

    const tool_result figure = testing::run_program(SOHC_QUICKLOOK_BINARY, root / "figure", {});
    EXPECT_EQ(figure.exit_status, 3);
    // Here the whole of standard error is compared, newline included: the figure program may add
    // nothing of its own.
    EXPECT_EQ(figure.standard_error, alone.standard_error);

    EXPECT_EQ(run_batch(root.path(),
                        {"--variable", "ohc=sohc_all.nc:ohc", "--summary", "named.csv", "named"})
                  .exit_status,
              1);
    const auto named = testing::read_csv(read_file(root / "named.csv"));
    ASSERT_EQ(named.size(), 5U);
    // Checks that the explanation is added to sohc_stats's line and does not replace it.
    EXPECT_EQ(named[1][diagnostic_column], line + ' ' + c.explained);
  }
}

TEST(ArchiveReading, StatsOnlyWritesNoDumps) {
  const scratch_dir root;
  for (const char* dir : {"d", "alone"}) {
    fs::create_directories(root / dir / "data");
    write_fields(root / dir / "sohc_all.nc", ny, nx, [](const std::string& name) {
      return cf_variable{.name = name,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {},
                         .value = pattern};
    });
  }
  ASSERT_EQ(run_batch(root.path(), {"--stats-only", "--summary", "s.csv", "d"}).exit_status, 0);
  // Run for its statistics file, which a batch without dumps must still reproduce exactly.
  testing::run_tool(root / "alone");
  for (const char* dump : dump_names) EXPECT_FALSE(fs::exists(root / "d" / dump)) << dump;
  EXPECT_EQ(read_file(root / "d" / statistics_path), read_file(root / "alone" / statistics_path));
  // Leaving out the dumps must not cost the summary its rows: one header and four fields.
  EXPECT_EQ(testing::read_csv(read_file(root / "s.csv")).size(), 5U);
}

// A batch resumed with other variables or files runs again the directories
// it read otherwise: no summary mixes fields read in two ways.
TEST(ArchiveReading, AResumedBatchRunsAgainWhatWasReadOtherwise) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  write_fields(root / "d/sohc_all.nc", ny, nx, [](const std::string& name) {
    return cf_variable{.name = name,
                       .type = NC_FLOAT,
                       .dimensions = {"time", "lat", "lon"},
                       .attributes = {},
                       .value = pattern};
  });
  // The copy holds the same numbers under another name. The values cannot tell the two readings
  // apart, so a batch that decides by results instead of by what was read would wrongly skip the
  // directory.
  fs::copy(root / "d/sohc_all.nc", root / "d/copy.nc");
  ASSERT_EQ(run_batch(root.path(), {"--summary", "s.csv", "d"}).exit_status, 0);
  // The same options again: the directory is counted as done. Without this check, a batch that
  // reran everything could pass the rest of the test.
  const tool_result same = run_batch(root.path(), {"--resume", "--summary", "s.csv", "d"});
  EXPECT_NE(same.standard_error.find("1 done before"), std::string::npos) << same.standard_error;
  const tool_result other =
      run_batch(root.path(), {"--resume", "--summary", "s.csv", "--dataset", "copy.nc", "d"});
  EXPECT_EQ(other.exit_status, 0);
  // The reason has to come first, before the lines of the run itself, and it names the directory.
  EXPECT_TRUE(other.standard_error.starts_with(
      "sohc_batch: d: run again: its fields were read from other variables or files\n"))
      << other.standard_error;
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  ASSERT_EQ(table.size(), 5U);
  // The row was replaced, not added to: the table still has five rows, and they now name the new
  // file.
  EXPECT_EQ(table[1][file_column], "copy.nc");
}

// Every refusal says what is wrong and where: a usage error before any run
// (status 2), or the directory's line (status 3 in the summary).
TEST(ArchiveReading, EachRefusalSaysWhatIsWrong) {
  // One dataset serves both groups of cases. The usage cases go first, because they check that no
  // dump exists in the directory they share with the runs.
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  write_global(root / "d/sohc_all.nc", {-89.875, 0.25, 0.125});
  struct usage_case {
    std::vector<std::string> arguments;
    // Without the program's name in front and the pointer to --help behind, which the loop adds.
    // Each one repeats the option and value as given, so the user sees which of several is meant.
    std::string complaint;
  };
  const usage_case usage_cases[] = {
      {{"--variable", "temp=tos"},
       "--variable temp=tos: unknown role \"temp\": one of ohc, sst, ssha, omld"},
      {{"--variable", "sst=tos", "--variable", "sst=thetao"},
       "--variable sst=thetao: the role is named twice"},
      {{"--variable", "sst=tos.nc:"}, "--variable sst=tos.nc:: the variable's name is empty"},
      {{"--variable", "sst=../other/tos.nc:tos"},
       "--variable sst=../other/tos.nc:tos: not a name in the directory: it holds \"..\""},
      {{"--dataset", "/etc/passwd"},
       "--dataset /etc/passwd: not a name in the directory: it is absolute"},
      {{"--record", "-1"}, "--record -1: expected a record's place, a whole number from 0"},
      {{"--region", "20:10,0:10"},
       "--region 20:10,0:10: latitudes from the least to the greatest, within -90 to 90"},
      {{"--region", "north"},
       "--region north: expected LAT_MIN:LAT_MAX,LON_MIN:LON_MAX in degrees"},
      {{"--level", "top"}, "--level top: expected a level's place, a whole number from 0"},
      {{"--region", "0:10,0:10", "--whole-grid"},
       "--whole-grid and --region: one way of choosing what of a grid is read"},
  };
  for (const usage_case& c : usage_cases) {
    SCOPED_TRACE(c.complaint);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("d");
    const tool_result batch = run_batch(root.path(), arguments);
    // Status 2 stands for a usage error, apart from the 1 of a batch in which a directory was
    // refused.
    EXPECT_EQ(batch.exit_status, 2);
    EXPECT_TRUE(
        batch.standard_error.starts_with("sohc_batch: " + c.complaint + " (see sohc_batch --help)"))
        << batch.standard_error;
    // The dump of the first field would be there if the directory had been run before the
    // arguments were checked.
    EXPECT_FALSE(fs::exists(root / "d/fort.91"));
  }
  struct run_case {
    std::vector<std::string> arguments;
    std::string diagnostic;
  };
  // These arguments are well formed and fail only against the dataset. The region 10:10.01,0:0.01
  // is valid but falls between points: the nearest centres are at 9.875 and 10.125 north and at
  // 0.125 east.
  const run_case run_cases[] = {
      {{"--variable", "sst=tos"},
       "ncvarid: ncid 65536: NetCDF: Variable not found (variable \"tos\" in \"sohc_all.nc\")"},
      {{"--variable", "sst=other.nc:tos"},
       "ncopen: filename \"other.nc\": No such file or directory"},
      {{"--region", "10:10.01,0:0.01"}, "NCVGT: : no point in the region 10:10.01,0:0.01"},
      {{"--level", "0"},
       "NCVGT: : NetCDF: Index exceeds dimension bound (\"ohc\" has 3 dimensions, no level: "
       "--level reads one of (time, level, rows, columns))"},
      {{"--record", "1"},
       "NCVGT: : NetCDF: Index exceeds dimension bound (\"ohc\" has 1 record, from 0; record 1 "
       "is beyond them)"},
  };
  for (const run_case& c : run_cases) {
    SCOPED_TRACE(c.diagnostic);
    std::vector<std::string> arguments = c.arguments;
    for (const char* more : {"--summary", "s.csv", "d"}) arguments.push_back(more);
    const tool_result batch = run_batch(root.path(), arguments);
    EXPECT_EQ(batch.exit_status, 1);
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    // Row 1 is ohc's, yet the first two cases fail on sst: a refusal belongs to the directory, and
    // its first row carries the status and line.
    EXPECT_EQ(table[1][status_column], "3");
    EXPECT_EQ(table[1][diagnostic_column], c.diagnostic);
  }
}

// Decoding (the default, or --cf) never leaves out an attribute it cannot apply: packed values
// would pass for the field's, missing ones for values. Each such field is refused.
TEST(ArchiveReading, CfRefusesAttributesItCannotApply) {
  // One attribute at a time, with the type of the variable it is put on and the words expected in
  // the middle of the line.
  struct attribute_case {
    nc_type type;
    cf_attribute attribute;
    std::string reason;
  };
  // A number written as text is not converted, and a wrong count is not cut down or filled up. NaN
  // is refused as a factor because it would spoil each value, and as a bound because comparisons
  // with it are false and would exclude nothing.
  const attribute_case cases[] = {
      {NC_SHORT, testing::text_attribute("scale_factor", "0.01"),
       "scale_factor is not one finite number"},
      {NC_SHORT, numbers("scale_factor", NC_DOUBLE, {0.01, 0.02}),
       "scale_factor is not one finite number"},
      {NC_SHORT, testing::text_attribute("add_offset", "20"),
       "add_offset is not one finite number"},
      {NC_FLOAT, numbers("scale_factor", NC_DOUBLE, {NAN}),
       "scale_factor is not one finite number"},
      {NC_FLOAT, numbers("valid_range", NC_DOUBLE, {-50}), "valid_range is not two numbers"},
      {NC_FLOAT, numbers("valid_range", NC_DOUBLE, {-50, 0, 50}), "valid_range is not two numbers"},
      {NC_FLOAT, numbers("valid_min", NC_DOUBLE, {NAN}), "valid_min is not one number"},
      {NC_FLOAT, testing::text_attribute("missing_value", "1e20"),
       "missing_value is not from 1 to 16 numbers"},
  };
  for (const attribute_case& c : cases) {
    SCOPED_TRACE(c.reason);
    const scratch_dir root;
    fs::create_directories(root / "d/data");
    // Gives each field the same attribute, so the first one read, ohc, is the one the diagnostic
    // names. The stored values do not matter here, even for the short variables, since none of
    // them should be decoded.
    write_fields(root / "d/sohc_all.nc", ny, nx, [&](const std::string& name) {
      return cf_variable{.name = name,
                         .type = c.type,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = {c.attribute},
                         .value = pattern};
    });
    const tool_result batch = run_batch(root.path(), {"--cf", "--summary", "s.csv", "d"});
    // --cf is given explicitly, so the refusal cannot depend on what the default reading is.
    EXPECT_EQ(batch.exit_status, 1);
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][status_column], "3");
    EXPECT_EQ(table[1][diagnostic_column],
              "NCVGT: : ohc: its " + c.reason + ", so its values are not decoded");
    // No record may be left behind from values that were not decoded.
    EXPECT_EQ(read_file(root / "d" / statistics_path), "");
  }
}

}  // namespace
}  // namespace sohc
