// Values decoded by default, as xarray and CDO decode them: CMIP-style
// files (packed, NaN over land) give the statistics the tests compute
// themselves, and --as-stored what sohc_stats would take them for; a valid
// value decoded to the missing marker is noted; a summary of values read as
// stored is never resumed or joined with one of decoded values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "cf_fixture.hpp"
#include "common/grid.hpp"
#include "csv_reading.hpp"
#include "reference_format.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_attribute;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

const char* const field_roles[] = {"ohc", "sst", "ssha", "omld"};
const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
constexpr const char* statistics_path = "data/sohc_all_statistics.dat";
const std::vector<std::string> tos_for_every_role = {"--variable", "ohc=tos",    "--variable",
                                                     "sst=tos",    "--variable", "ssha=tos",
                                                     "--variable", "omld=tos"};

cf_attribute numbers(const std::string& name, nc_type type, std::vector<double> values) {
  return {.name = name, .type = type, .values = std::move(values), .text = {}};
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// A one-degree global grid, as CMIP's regridded ocean output is.
constexpr std::size_t rows = 180;
constexpr std::size_t columns = 360;
bool land(std::size_t k) {
  const std::size_t row = k / columns;
  const std::size_t column = k % columns;
  return row > 160 || (column > 100 && column < 130 && row > 40);
}
// The packed value of each ocean point, its fill value, its unpacking.
constexpr double fill = -32767;
double packed(std::size_t k) {
  return land(k) ? fill : static_cast<double>((k * 37) % 3000) - 1500.0;
}
float unpacked(double raw) {
  return raw == fill ? -999.0F : static_cast<float>(raw * static_cast<double>(0.01F) + 15.0);
}
double sea_temperature(std::size_t k) {
  return land(k) ? NAN : static_cast<double>((k * 11) % 3100) * 0.01 - 1.8;
}

void write_tos(const fs::path& path, nc_type type, const std::vector<cf_attribute>& attributes,
               const std::function<double(std::size_t)>& value) {
  std::vector<cf_attribute> all = {testing::text_attribute("units", "degC")};
  all.insert(all.end(), attributes.begin(), attributes.end());
  testing::write_cf_dataset(
      path, {{"time", 2}, {"lat", rows}, {"lon", columns}},
      {testing::time_coordinate(15),
       testing::latitude_coordinate("lat", -89.5, 1),
       testing::longitude_coordinate("lon", 0.5, 1),
       {.name = "tos",
        .type = type,
        .dimensions = {"time", "lat", "lon"},
        .attributes = all,
        .value = [value](std::size_t k) { return value(k % (rows * columns)); }}});
}

// The summary's row of one field against the statistics of `grid`.
void expect_statistics(const testing::csv_row& row, const std::vector<float>& grid) {
  const field_stats expected = testing::reference_stats(grid);
  EXPECT_EQ(row[status_column], "0");
  EXPECT_EQ(row[valid_points_column], std::to_string(expected.valid_count));
  EXPECT_EQ(row[outliers_column], std::to_string(expected.outlier_count));
  const double mean = std::strtod(row[mean_column].c_str(), nullptr);
  const double std_dev = std::strtod(row[std_dev_column].c_str(), nullptr);
  EXPECT_NEAR(mean, expected.mean, 1e-9 * std::fabs(expected.mean));
  EXPECT_NEAR(std_dev, expected.std_dev, 1e-9 * expected.std_dev);
  EXPECT_EQ(std::strtod(row[min_column].c_str(), nullptr), static_cast<double>(expected.min_value));
  EXPECT_EQ(std::strtod(row[max_column].c_str(), nullptr), static_cast<double>(expected.max_value));
}

// An archive of two CMIP-style files of `tos`: one packed as
// shorts with scale_factor, add_offset and _FillValue over land, one of
// floats with NaN over land, as xarray writes them. Without options each
// gives the statistics of its ocean, decoded; --as-stored reads them as
// sohc_stats would (the packed file refused, the NaN taken for values and
// noted).
TEST(Decoding, CmipStyleFilesGiveTheirOceansStatisticsByDefault) {
  const scratch_dir root;
  fs::create_directories(root / "archive");
  const std::string packed_file = "archive/tos_Omon_PACKED_historical_r1i1p1f1_gn_185001-185002.nc";
  const std::string nan_file = "archive/tos_Omon_NAN_historical_r1i1p1f1_gn_185001-185002.nc";
  write_tos(root / packed_file, NC_SHORT,
            {numbers("scale_factor", NC_FLOAT, {0.01}), numbers("add_offset", NC_FLOAT, {15}),
             numbers("_FillValue", NC_SHORT, {fill})},
            packed);
  write_tos(root / nan_file, NC_FLOAT, {numbers("_FillValue", NC_FLOAT, {1e20})}, sea_temperature);
  std::vector<float> packed_grid(rows * columns);
  std::vector<float> nan_grid(rows * columns);
  for (std::size_t k = 0; k < rows * columns; ++k) {
    packed_grid[k] = unpacked(packed(k));
    const auto value = static_cast<float>(sea_temperature(k));
    nan_grid[k] = std::isnan(value) ? -999.0F : value;
  }
  const std::vector<std::string> options =
      with({"--summary-only", "--whole-grid", "--record", "1"}, tos_for_every_role);

  const tool_result decoded =
      run_batch(root.path(), with(options, {"--summary", "decoded.csv", packed_file, nan_file}));
  EXPECT_EQ(decoded.exit_status, 0) << decoded.standard_error;
  const auto table = testing::read_csv(read_file(root / "decoded.csv"));
  for (const auto& [entry, grid] : {std::pair{packed_file, packed_grid}, {nan_file, nan_grid}}) {
    SCOPED_TRACE(entry);
    const auto entry_rows = rows_of(table, entry);
    ASSERT_EQ(entry_rows.size(), 4U);
    for (const auto& row : entry_rows) {
      expect_statistics(row, grid);
      EXPECT_EQ(row[notes_column], "");
      EXPECT_EQ(row[reading_column], "decoded record 1 whole-grid summary-only");
    }
  }

  const tool_result stored =
      run_batch(root.path(),
                with(options, {"--as-stored", "--summary", "stored.csv", packed_file, nan_file}));
  EXPECT_EQ(stored.exit_status, 1) << stored.standard_error;
  const auto stored_table = testing::read_csv(read_file(root / "stored.csv"));
  const auto refused = rows_of(stored_table, packed_file);
  ASSERT_EQ(refused.size(), 4U);
  EXPECT_EQ(refused[0][status_column], "3");
  EXPECT_EQ(refused[0][diagnostic_column],
            "NCVGT: : tos: short values packed with scale_factor and add_offset are not read as "
            "they are stored");
  const auto taken = rows_of(stored_table, nan_file);
  ASSERT_EQ(taken.size(), 4U);
  EXPECT_EQ(taken[0][status_column], "0");
  EXPECT_EQ(taken[0][mean_column], "nan");
  EXPECT_EQ(taken[0][notes_column], "holds NaN");
  EXPECT_EQ(taken[0][reading_column], "record 1 whole-grid summary-only");
}

// Decoded, a value that no attribute marks missing but that is the missing
// marker -999 itself (stored so where the fill value is another, or
// unpacked to it) is counted missing, as the statistics count every -999,
// and noted on standard error and in the summary. The -999 of a variable
// that declares it its missing_value, or declares nothing, is sohc_stats's
// own marker, and no news.
TEST(Decoding, AValidValueDecodedToTheMarkerIsNoted) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  const auto special = [](std::size_t k) { return k % 97 == 5; };
  const auto ramp = [](std::size_t k) { return static_cast<double>(k % 1000) * 0.5 - 100; };
  std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                        testing::latitude_coordinate("lat", -60, 0.5),
                                        testing::longitude_coordinate("lon", 0, 0.5)};
  // ohc: -999 stored where the fill value is 1e20, which every 89th holds.
  variables.push_back({.name = "ohc",
                       .type = NC_FLOAT,
                       .dimensions = {"time", "lat", "lon"},
                       .attributes = {numbers("_FillValue", NC_FLOAT, {1e20})},
                       .value = [&](std::size_t k) {
                         return special(k) ? -999 : k % 89 == 7 ? 1e20 : ramp(k);
                       }});
  // sst: packed raw * 0.5 - 1000, raw 2 unpacking to -999.
  variables.push_back({.name = "sst",
                       .type = NC_SHORT,
                       .dimensions = {"time", "lat", "lon"},
                       .attributes = {numbers("scale_factor", NC_FLOAT, {0.5}),
                                      numbers("add_offset", NC_FLOAT, {-1000})},
                       .value = [&](std::size_t k) {
                         return special(k) ? 2.0 : static_cast<double>(100 + k % 1000);
                       }});
  // ssha: -999 its missing_value, as the sample declares it; omld nothing.
  for (const auto& [name, attributes] :
       {std::pair{"ssha", std::vector{numbers("missing_value", NC_FLOAT, {-999})}},
        std::pair{"omld", std::vector<cf_attribute>{}}}) {
    variables.push_back({.name = name,
                         .type = NC_FLOAT,
                         .dimensions = {"time", "lat", "lon"},
                         .attributes = attributes,
                         .value = [&](std::size_t k) { return special(k) ? -999 : ramp(k); }});
  }
  testing::write_cf_dataset(root / "d/sohc_all.nc", {{"time", 1}, {"lat", ny}, {"lon", nx}},
                            variables);

  const tool_result batch = run_batch(root.path(), {"--summary", "s.csv", "d"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const std::string note = "holds -999 as a valid value (counted missing)";
  const bool noted[] = {true, true, false, false};
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  ASSERT_EQ(table.size(), 5U);
  std::string statistics;
  for (std::size_t field = 0; field < 4; ++field) {
    SCOPED_TRACE(field_roles[field]);
    EXPECT_EQ(table[1 + field][notes_column], noted[field] ? note : "");
    const std::string line = std::string("sohc_batch: d: ") + field_roles[field] + ' ' + note;
    EXPECT_EQ(batch.standard_error.find(line) != std::string::npos, noted[field])
        << batch.standard_error;
    std::vector<float> grid(grid_points);
    for (std::size_t k = 0; k < grid.size(); ++k) {
      const bool fill_held = field == 0 && k % 89 == 7 && !special(k);
      const double value = field == 1 ? 100 + static_cast<double>(k % 1000) : ramp(k);
      const double decoded = field == 1 ? value * 0.5 - 1000 : value;
      grid[k] = special(k) || fill_held ? -999.0F : static_cast<float>(decoded);
    }
    EXPECT_EQ(read_file(root / "d" / dump_names[field]), testing::reference_dump(grid));
    statistics += testing::reference_stats_record(testing::reference_stats(grid));
  }
  EXPECT_EQ(read_file(root / "d" / statistics_path), statistics);
}

// On sohc_stats's own layout, whose variables declare nothing decoding
// changes values by (or only -999 itself as their fill or missing value),
// the default batch writes sohc_stats's every byte, line and status: its
// variables are read by the very calls sohc_stats makes, a double beyond
// single precision refused as sohc_stats refuses it.
TEST(Decoding, SohcStatsLayoutGivesSohcStatsBytesByDefault) {
  const struct {
    const char* name;
    nc_type type;
    std::vector<cf_attribute> attributes;
    double special;  // every 97th point
  } cases[] = {
      {"floats, -999 their missing_value",
       NC_FLOAT,
       {numbers("missing_value", NC_FLOAT, {-999})},
       -999},
      {"floats, nothing declared, -0.0", NC_FLOAT, {}, -0.0},
      {"doubles, -999 their _FillValue",
       NC_DOUBLE,
       {numbers("_FillValue", NC_DOUBLE, {-999})},
       -999},
      {"doubles beyond single precision", NC_DOUBLE, {}, 1e300},
      {"shorts, not packed", NC_SHORT, {numbers("missing_value", NC_SHORT, {-999})}, -999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    std::vector<cf_variable> variables = {testing::time_coordinate(0),
                                          testing::latitude_coordinate("lat", -60, 0.5),
                                          testing::longitude_coordinate("lon", 0, 0.5)};
    for (const char* role : field_roles) {
      variables.push_back({.name = role,
                           .type = c.type,
                           .dimensions = {"time", "lat", "lon"},
                           .attributes = c.attributes,
                           .value = [&](std::size_t k) {
                             return k % 97 == 5 ? c.special : static_cast<double>(k % 500) - 250;
                           }});
    }
    for (const char* dir : {"alone", "batch"}) {
      fs::create_directories(root / dir / "data");
      testing::write_cf_dataset(root / dir / "sohc_all.nc", {{"time", 1}, {"lat", ny}, {"lon", nx}},
                                variables);
    }
    const tool_result alone = testing::run_tool(root / "alone");
    const tool_result batch = run_batch(root.path(), {"--summary", "s.csv", "batch"});
    EXPECT_EQ(batch.exit_status, alone.exit_status == 0 ? 0 : 1) << batch.standard_error;
    EXPECT_EQ(batch.standard_error.find(" holds "), std::string::npos) << batch.standard_error;
    for (const char* name : {"fort.91", "fort.92", "fort.93", "fort.94", statistics_path}) {
      EXPECT_EQ(fs::exists(root / "batch" / name), fs::exists(root / "alone" / name)) << name;
      if (fs::exists(root / "alone" / name)) {
        EXPECT_TRUE(read_file(root / "batch" / name) == read_file(root / "alone" / name)) << name;
      }
    }
    const auto table = testing::read_csv(read_file(root / "s.csv"));
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[1][status_column], std::to_string(alone.exit_status));
    EXPECT_EQ(table[1][diagnostic_column],
              alone.standard_error.substr(0, alone.standard_error.find('\n')));
    EXPECT_EQ(table[1][notes_column], "");
  }
}

// A summary's reading says how its values were taken: "decoded" on every
// row of a batch that decodes (the default, --cf), nothing with
// --as-stored, as an earlier version wrote it without options. On
// sohc_stats's own layout both ways write the same files; but a batch
// resumes only a summary of its own way, saying which way resumes it, and a
// join leaves out a summary taken the other way than the first.
TEST(Decoding, SummariesOfValuesTakenOtherwiseAreNeitherResumedNorJoined) {
  const scratch_dir root;
  for (const char* name : {"d0", "d1"}) prepare_directory(root / name, kind::complete);
  write_file(root / "list", "d0\nd1\n");
  ASSERT_EQ(run_batch(root.path(), {"--summary", "decoded.csv", "d0", "d1"}).exit_status, 0);
  const auto outputs = contents(root / "d0");
  ASSERT_EQ(
      run_batch(root.path(), {"--as-stored", "--summary", "stored.csv", "d0", "d1"}).exit_status,
      0);
  EXPECT_TRUE(contents(root / "d0") == outputs) << "decoded and as stored, other files";
  const auto decoded_table = testing::read_csv(read_file(root / "decoded.csv"));
  const auto stored_table = testing::read_csv(read_file(root / "stored.csv"));
  ASSERT_EQ(decoded_table.size(), 9U);
  ASSERT_EQ(stored_table.size(), 9U);
  for (std::size_t row = 1; row < 9; ++row) {
    EXPECT_EQ(decoded_table[row][reading_column], "decoded");
    EXPECT_EQ(stored_table[row][reading_column], "");
    for (std::size_t column = valid_points_column; column < reading_column; ++column) {
      if (column == stamps_column) continue;
      EXPECT_EQ(decoded_table[row][column], stored_table[row][column]) << column;
    }
  }
  // The summary of an earlier version's --cf, which read a window stored
  // (..., lon, lat) turned.
  std::string earlier_cf = read_file(root / "decoded.csv");
  for (std::size_t at = earlier_cf.find(",decoded\n"); at != std::string::npos;
       at = earlier_cf.find(",decoded\n", at)) {
    earlier_cf.replace(at, 9, ",cf\n");
  }
  write_file(root / "cf.csv", earlier_cf);

  const std::string fingerprint = decoded_table[1][list_column];
  const std::string refused = "sohc_batch: cannot resume from the summary ";
  const std::string both =
      ": it is of another list, share or reading (line 2: list " + fingerprint + ", all, reading ";
  const struct {
    std::vector<std::string> arguments;
    std::string said;  // empty: resumed
  } cases[] = {
      {{"--summary", "stored.csv"},
       refused + "\"stored.csv\"" + both + "as sohc_stats; this batch: list " + fingerprint +
           ", all, reading decoded): its values were read as stored, as --as-stored reads them\n"},
      {{"--as-stored", "--summary", "decoded.csv"},
       refused + "\"decoded.csv\"" + both + "decoded; this batch: list " + fingerprint +
           ", all, reading as sohc_stats): its values were decoded, as the batch reads them "
           "without --as-stored\n"},
      {{"--cf", "--summary", "cf.csv"},
       refused + "\"cf.csv\"" + both + "cf; this batch: list " + fingerprint +
           ", all, reading decoded)\n"},
      {{"--as-stored", "--summary", "stored.csv"}, ""},
      {{"--cf", "--summary", "decoded.csv"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string summary = c.arguments.back();
    const std::string before = read_file(root / summary);
    const tool_result resumed = run_batch(root.path(), with(c.arguments, {"--resume", "d0", "d1"}));
    if (c.said.empty()) {
      EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
      EXPECT_NE(resumed.standard_error.find("2 directories: 2 done before"), std::string::npos)
          << resumed.standard_error;
    } else {
      EXPECT_EQ(resumed.exit_status, 2);
      EXPECT_EQ(resumed.standard_error, c.said);
    }
    EXPECT_EQ(read_file(root / summary), before);
  }

  const tool_result joined = run_batch(
      root.path(), {"--join", "list", "--summary", "joined.csv", "decoded.csv", "stored.csv"});
  EXPECT_EQ(joined.exit_status, 1);
  EXPECT_TRUE(joined.standard_error.starts_with(
      "sohc_batch: --join: \"stored.csv\" is a summary read otherwise (line 2: reading as "
      "sohc_stats; the first summary's: decoded): left out\n"))
      << joined.standard_error;
  EXPECT_EQ(read_file(root / "joined.csv"), read_file(root / "decoded.csv"));
}

}  // namespace
}  // namespace sohc
