// Archives read where they are: dataset files as entries, outputs under
// --outputs or none at all (--summary-only), and nothing ever written
// beside the data. The numbers are checked against grids the tests write
// and compute themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;

const char* const dump_names[] = {"fort.91", "fort.92", "fort.93", "fort.94"};
const char* const file_names[] = {"tos_Omon_MODEL_historical_r1i1p1f1_gn_185001-185012.nc",
                                  "tos_Omon_MODEL_historical_r1i1p1f1_gn_185101-185112.nc"};
// Each role read from the one variable a CMIP-style file holds.
const std::vector<std::string> tos_for_every_role = {"--variable", "ohc=tos",    "--variable",
                                                     "sst=tos",    "--variable", "ssha=tos",
                                                     "--variable", "omld=tos"};

// The grid of the k-th file: a value for each point, none -999.
std::vector<float> grid_of(std::size_t file) {
  std::vector<float> grid(grid_points);
  for (std::size_t k = 0; k < grid.size(); ++k) {
    grid[k] = static_cast<float>(static_cast<double>((k * 7 + file * 13) % 1000) * 0.03 - 1.5);
  }
  return grid;
}

void write_tos(const fs::path& path, std::size_t file) {
  const std::vector<float> grid = grid_of(file);
  testing::write_cf_dataset(
      path, {{"time", 1}, {"lat", ny}, {"lon", nx}},
      {testing::time_coordinate(15),
       testing::latitude_coordinate("lat", -60, 0.5),
       testing::longitude_coordinate("lon", 0, 0.5),
       {.name = "tos",
        .type = NC_FLOAT,
        .dimensions = {"time", "lat", "lon"},
        .attributes = {testing::text_attribute("units", "degC")},
        .value = [grid](std::size_t k) { return static_cast<double>(grid[k]); }}});
}

std::string statistics_of(const std::vector<float>& grid) {
  const std::string record = testing::reference_stats_record(testing::reference_stats(grid));
  return record + record + record + record;
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Two CMIP-style files, one variable each, read where they are in every
// way a batch writes: nothing appears beside them, the summary names each
// entry as given and its file, and the outputs go where --outputs puts
// them, as sohc_stats's would be.
TEST(ArchivesInPlace, DatasetFilesAreReadWithNothingWrittenBesideThem) {
  enum class written { none, dumps_and_statistics, statistics };
  const struct {
    const char* name;
    std::vector<std::string> options;
    written outputs;
  } cases[] = {
      {"the summary only", {"--summary-only"}, written::none},
      {"the summary, no outputs directory", {}, written::none},
      {"outputs elsewhere", {"--outputs", "out"}, written::dumps_and_statistics},
      {"statistics elsewhere", {"--outputs", "out", "--stats-only"}, written::statistics},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    fs::create_directories(root / "archive/Omon");
    std::vector<std::string> entries;
    for (std::size_t k = 0; k < 2; ++k) {
      write_tos(root / "archive/Omon" / file_names[k], k);
      entries.push_back((fs::path("archive/Omon") / file_names[k]).string());
    }
    const auto archive = contents(root / "archive");
    const tool_result batch =
        run_batch(root.path(),
                  with(with(with(c.options, tos_for_every_role), {"--summary", "s.csv"}), entries));
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    EXPECT_TRUE(contents(root / "archive") == archive) << "the archive was written in";

    const auto table = testing::read_csv(read_file(root / "s.csv"));
    for (std::size_t k = 0; k < 2; ++k) {
      const auto rows = rows_of(table, entries[k]);
      ASSERT_EQ(rows.size(), 4U);
      const field_stats expected = testing::reference_stats(grid_of(k));
      for (const auto& row : rows) {
        EXPECT_EQ(row[status_column], "0");
        EXPECT_EQ(row[file_column], file_names[k]);
        EXPECT_EQ(row[variable_column], "tos");
        EXPECT_EQ(row[valid_points_column], std::to_string(expected.valid_count));
      }
      const fs::path place = root / "out" / entries[k];
      EXPECT_EQ(fs::exists(place / "data/sohc_all_statistics.dat"), c.outputs != written::none);
      if (c.outputs == written::none) continue;
      EXPECT_EQ(read_file(place / "data/sohc_all_statistics.dat"), statistics_of(grid_of(k)));
      for (const char* dump : dump_names) {
        EXPECT_EQ(fs::exists(place / dump), c.outputs == written::dumps_and_statistics) << dump;
        if (c.outputs == written::dumps_and_statistics) {
          EXPECT_EQ(read_file(place / dump), testing::reference_dump(grid_of(k))) << dump;
        }
      }
    }
    if (c.outputs == written::none) {
      EXPECT_FALSE(fs::exists(root / "out"));
    }

    // Resumed, the files read are kept; one written again is read again.
    const auto first = read_file(root / "s.csv");
    const tool_result same = run_batch(root.path(), with(with(with(c.options, tos_for_every_role),
                                                              {"--resume", "--summary", "s.csv"}),
                                                         entries));
    EXPECT_NE(same.standard_error.find("2 done before"), std::string::npos) << same.standard_error;
    EXPECT_EQ(read_file(root / "s.csv"), first);
    write_tos(root / "archive/Omon" / file_names[1], 0);
    ASSERT_EQ(run_batch(root.path(), with(with(with(c.options, tos_for_every_role),
                                               {"--resume", "--summary", "s.csv"}),
                                          entries))
                  .exit_status,
              0);
    const auto again = rows_of(testing::read_csv(read_file(root / "s.csv")), entries[1]);
    ASSERT_EQ(again.size(), 4U);
    EXPECT_EQ(again[0][mean_column], rows_of(table, entries[0])[0][mean_column]);
  }
}

// Directories without a data directory: with their outputs elsewhere they
// run, sohc_stats's files in the places --outputs gives (an entry named
// like an output kept apart from the others'), and the directories are
// left as they were; with --summary-only nothing is written for any.
TEST(ArchivesInPlace, DirectoriesWriteTheirOutputsElsewhereOrNowhere) {
  const char* const entries[] = {"run01", "run01/fort.91", "./run02/"};
  const char* const places[] = {"run01", "run01/%66ort.91", "run02"};
  for (const bool summary_only : {false, true}) {
    SCOPED_TRACE(summary_only ? "summary only" : "outputs elsewhere");
    const scratch_dir root;
    for (std::size_t k = 0; k < 3; ++k) {
      fs::create_directories(root / entries[k]);
      write_tos(root / entries[k] / "tos.nc", k);
    }
    const auto before = contents(root.path());
    std::vector<std::string> arguments = {"--dataset", "tos.nc", "--summary", "s.csv"};
    arguments = with(arguments, tos_for_every_role);
    arguments = with(arguments, summary_only ? std::vector<std::string>{"--summary-only"}
                                             : std::vector<std::string>{"--outputs", "out"});
    const tool_result batch =
        run_batch(root.path(), with(arguments, {entries[0], entries[1], entries[2]}));
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    auto after = contents(root.path());
    std::erase_if(after, [](const auto& file) {
      return file.first.starts_with("s.csv") || file.first.starts_with("out");
    });
    EXPECT_TRUE(after == before) << "the entries' directories were written in";
    EXPECT_EQ(fs::exists(root / "out"), !summary_only);
    if (summary_only) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const fs::path place = root / "out" / places[k];
      EXPECT_EQ(read_file(place / "data/sohc_all_statistics.dat"), statistics_of(grid_of(k)))
          << places[k];
      EXPECT_EQ(read_file(place / "fort.92"), testing::reference_dump(grid_of(k))) << places[k];
    }
  }
}

// What cannot be written as asked is refused before anything runs
// (status 2), and a link planted under the outputs directory fails its
// entry's run without anything written where it leads.
TEST(ArchivesInPlace, OutputsThatCannotGoWhereAskedAreRefused) {
  const scratch_dir root;
  fs::create_directories(root / "archive");
  write_tos(root / "archive/tos.nc", 0);
  fs::create_directories(root / "d/data");
  write_tos(root / "d/tos.nc", 1);
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } usage_cases[] = {
      {{"archive/tos.nc"},
       "entry 1 (\"archive/tos.nc\") is a dataset file, read in place with nothing written "
       "beside it: --summary FILE or --outputs DIR keeps its numbers"},
      {{"--summary-only", "d"}, "--summary-only: needs --summary FILE (or - for standard output)"},
      {{"--summary-only", "--outputs", "out", "--summary", "s.csv", "d"},
       "--summary-only and --outputs: --summary-only writes no file for an entry"},
      {{"--summary-only", "--stats-only", "--summary", "s.csv", "d"},
       "--summary-only and --stats-only: one way of choosing what is written"},
      {{"--summary-only", "--quicklook", "--summary", "s.csv", "d"},
       "--summary-only and --quicklook: --summary-only writes no figure"},
  };
  for (const auto& c : usage_cases) {
    SCOPED_TRACE(c.complaint);
    const tool_result batch = run_batch(root.path(), with(tos_for_every_role, c.arguments));
    EXPECT_EQ(batch.exit_status, 2);
    EXPECT_EQ(batch.standard_error, "sohc_batch: " + c.complaint + " (see sohc_batch --help)\n");
    EXPECT_FALSE(fs::exists(root / "out"));
    EXPECT_FALSE(fs::exists(root / "s.csv"));
  }

  // A directory of the outputs that is a link, and a dump's name that is.
  fs::create_directories(root / "victim");
  fs::create_directories(root / "out/archive");
  fs::create_directory_symlink(root / "victim", root / "out/archive/tos.nc");
  fs::create_directories(root / "out/d");
  fs::create_symlink(root / "victim/dump", root / "out/d/fort.91");
  const tool_result batch = run_batch(
      root.path(), with(tos_for_every_role, {"--dataset", "tos.nc", "--outputs", "out", "--summary",
                                             "s.csv", "archive/tos.nc", "d"}));
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_TRUE(fs::is_empty(root / "victim"));
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  EXPECT_EQ(rows_of(table, "archive/tos.nc").at(0)[diagnostic_column],
            "sohc_batch: cannot enter \"out/archive/tos.nc\": Not a directory");
  EXPECT_EQ(rows_of(table, "d").at(0)[diagnostic_column],
            "sohc_stats: cannot create \"fort.91\": it is a symbolic link");
}

}  // namespace
}  // namespace sohc

namespace sohc {
namespace {

bool is_png(const fs::path& path) {
  return fs::exists(path) && read_file(path).starts_with("\x89PNG\r\n\x1a\n");
}

// --fields: a file holding one variable read once for its one role. Only
// that field is read, dumped, written in the statistics file and
// summarised; the summary says so, is resumed and joined as such, and its
// figures draw that field alone.
TEST(ArchivesInPlace, OneRoleOfAFileHoldingOneVariable) {
  const scratch_dir root;
  fs::create_directories(root / "archive");
  std::string list;
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < 2; ++k) {
    write_tos(root / "archive" / file_names[k], k);
    entries.push_back((fs::path("archive") / file_names[k]).string());
    list += entries.back() + '\n';
  }
  testing::write_file(root / "list.txt", list);
  const std::vector<std::string> sst_only = {"--fields", "sst", "--variable", "sst=tos"};
  const auto options = with(sst_only, {"--outputs", "out", "--quicklook", "--summary", "s.csv"});
  const tool_result batch = run_batch(root.path(), with(options, entries));
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const auto table = testing::read_csv(read_file(root / "s.csv"));
  for (std::size_t k = 0; k < 2; ++k) {
    const auto rows = rows_of(table, entries[k]);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0][field_column], "sst");
    EXPECT_TRUE(rows[0][reading_column].starts_with("fields sst ")) << rows[0][reading_column];
    const fs::path place = root / "out" / entries[k];
    const std::vector<float> grid = grid_of(k);
    EXPECT_EQ(read_file(place / "data/sohc_all_statistics.dat"),
              testing::reference_stats_record(testing::reference_stats(grid)));
    EXPECT_EQ(read_file(place / "fort.92"), testing::reference_dump(grid));
    for (const char* dump : {"fort.91", "fort.93", "fort.94"}) {
      EXPECT_FALSE(fs::exists(place / dump)) << dump;
    }
    EXPECT_TRUE(is_png(place / "sohc_all_quicklook.png"));
  }
  EXPECT_TRUE(is_png(root / "s.png"));

  // Resumed with the same fields, everything is kept; with all four, the
  // summary is of another reading.
  const auto first = read_file(root / "s.csv");
  const tool_result same = run_batch(root.path(), with(with(options, {"--resume"}), entries));
  EXPECT_NE(same.standard_error.find("2 done before"), std::string::npos) << same.standard_error;
  EXPECT_EQ(read_file(root / "s.csv"), first);

  // A directory whose one variable is in a file of its own, and no
  // dataset: resumed, kept, as nothing it read changed.
  fs::create_directories(root / "run");
  write_tos(root / "run/tos.nc", 0);
  const std::vector<std::string> in_directory = {"--fields",       "sst",       "--variable",
                                                 "sst=tos.nc:tos", "--summary", "d.csv",
                                                 "--summary-only", "run"};
  ASSERT_EQ(run_batch(root.path(), in_directory).exit_status, 0);
  const tool_result kept = run_batch(root.path(), with({"--resume"}, in_directory));
  EXPECT_NE(kept.standard_error.find("1 done before"), std::string::npos) << kept.standard_error;

  // A block's summary joined: the entry in no summary has one row too.
  ASSERT_EQ(run_batch(root.path(), with(sst_only, {"--summary-only", "--summary", "b0.csv",
                                                   "--block", "1:0", "--from", "list.txt"}))
                .exit_status,
            0);
  const tool_result joined = run_batch(root.path(), {"--join", "list.txt", "b0.csv"});
  EXPECT_EQ(joined.exit_status, 1) << joined.standard_error;
  const auto joined_table = testing::read_csv(joined.standard_output);
  ASSERT_EQ(rows_of(joined_table, entries[0]).size(), 1U);
  const auto not_run = rows_of(joined_table, entries[1]);
  ASSERT_EQ(not_run.size(), 1U);
  EXPECT_EQ(not_run[0][field_column], "sst");
  EXPECT_EQ(not_run[0][status_column], "");
  // A summary whose reading names its fields otherwise than the batch
  // (edited) is left out, and the directories in no summary get rows that
  // their own reading cell describes.
  std::string edited = read_file(root / "b0.csv");
  for (std::size_t at = edited.find("fields sst "); at != std::string::npos;
       at = edited.find("fields sst ", at)) {
    edited.replace(at, 11, "fields xyz ");
  }
  testing::write_file(root / "edited.csv", edited);
  const tool_result left_out = run_batch(root.path(), {"--join", "list.txt", "edited.csv"});
  EXPECT_EQ(left_out.exit_status, 1) << left_out.standard_error;
  for (const auto& row : testing::read_csv(left_out.standard_output)) {
    if (row[0] == "directory") continue;
    EXPECT_EQ(row[reading_column], "") << row[field_column];
  }

  const struct {
    std::vector<std::string> options;
    std::string line;
  } refused[] = {
      {{"--fields", "sst,sst"}, "--fields sst,sst: \"sst\" is named twice"},
      {{"--fields", ""}, "--fields : \"\" is not a field (ohc, sst, ssha or omld)"},
      {{"--fields", "sst", "--variable", "ohc=tos"},
       "--variable ohc=...: the role is not one --fields reads"},
  };
  for (const auto& c : refused) {
    const tool_result wrong =
        run_batch(root.path(), with(with(c.options, {"--summary", "x.csv"}), entries));
    EXPECT_EQ(wrong.exit_status, 2);
    EXPECT_NE(wrong.standard_error.find(c.line), std::string::npos) << wrong.standard_error;
  }
}

}  // namespace
}  // namespace sohc
