// A series of records read by one run (--records): its summary rows, its
// statistics file and its dumps are each record's as a run of that record
// alone (--record R) writes them, one record after another; the dates are
// the calendar's; a record beyond the variable's is the entry's failure;
// --resume keeps a series only whole; the archive figure draws it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "cf_fixture.hpp"
#include "csv_reading.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::cf_variable;
using testing::read_file;
using testing::scratch_dir;
using testing::text_attribute;
using testing::tool_result;

constexpr std::size_t records = 6;
constexpr std::size_t rows = 4;
constexpr std::size_t columns = 5;
const std::string dataset = "tos_Omon_MODEL_historical_r1i1p1f1_gn_200001-200006.nc";

// Six months (or `months`) of a small grid of `tos`, each record its own
// values (one point missing in each), with times mid-month in `calendar`.
void write_series(const fs::path& path, const std::string& calendar, std::size_t months = records) {
  cf_variable time = testing::time_coordinate(15);
  time.attributes[1] = text_attribute("calendar", calendar);
  const cf_variable tos{.name = "tos",
                        .type = NC_FLOAT,
                        .dimensions = {"time", "lat", "lon"},
                        .attributes = {text_attribute("units", "degC")},
                        .value = [](std::size_t k) {
                          const std::size_t record = k / (rows * columns);
                          if (k % (rows * columns) == 7 + record) return -999.0;
                          return 10.0 + static_cast<double>(record) +
                                 0.25 * static_cast<double>(k % 13);
                        }};
  testing::write_cf_dataset(path, {{"time", months}, {"lat", rows}, {"lon", columns}},
                            {time, testing::latitude_coordinate("lat", -45, 30),
                             testing::longitude_coordinate("lon", 0, 72), tos});
}

const std::vector<std::string> tos_as_sst = {"--dataset",  dataset,   "--fields",    "sst",
                                             "--variable", "sst=tos", "--whole-grid"};

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// A directory `name` under `root` holding the series.
fs::path series_directory(const fs::path& root, const std::string& name,
                          const std::string& calendar, std::size_t months = records) {
  fs::create_directories(root / name / "data");
  write_series(root / name / dataset, calendar, months);
  return root / name;
}

struct calendar_case {
  std::string calendar;
  std::vector<std::string> dates;  // of the six records
};

// Every record, or a range of them, in one run: what a run of each record
// alone writes, record after record, its area-weighted statistics
// included, the rows' record and date cells given; the reading cell says
// which records.
TEST(RecordSeries, ASeriesIsEachRecordsRunOneAfterAnother) {
  const calendar_case cases[] = {
      {"noleap",
       {"2000-01-16", "2000-02-15", "2000-03-17", "2000-04-16", "2000-05-16", "2000-06-15"}},
      {"360_day",
       {"2000-01-16", "2000-02-16", "2000-03-16", "2000-04-16", "2000-05-16", "2000-06-16"}},
  };
  for (const calendar_case& c : cases) {
    for (const auto& [range, first, last] :
         {std::tuple{std::string("all"), std::size_t{0}, records - 1}, {"2:4", 2, 4}}) {
      SCOPED_TRACE(c.calendar + " " + range);
      const scratch_dir root;
      const fs::path series = series_directory(root.path(), "series", c.calendar);
      const tool_result run =
          run_batch(root.path(), with(tos_as_sst, {"--weights", "area", "--summary", "s.csv",
                                                   "--records", range, "series"}));
      ASSERT_EQ(run.exit_status, 0) << run.standard_error;
      const auto table = testing::read_csv(read_file(root / "s.csv"));
      const auto series_rows = rows_of(table, "series");
      ASSERT_EQ(series_rows.size(), last - first + 1);

      std::string dumps;
      std::string statistics;
      for (std::size_t r = first; r <= last; ++r) {
        const std::string alone = "record" + std::to_string(r);
        series_directory(root.path(), alone, c.calendar);
        const tool_result one = run_batch(
            root.path(), with(tos_as_sst, {"--weights", "area", "--record", std::to_string(r),
                                           "--summary", alone + ".csv", alone}));
        ASSERT_EQ(one.exit_status, 0) << one.standard_error;
        dumps += read_file(root / alone / "fort.92");
        statistics += read_file(root / alone / "data/sohc_all_statistics.dat");
        auto expected = rows_of(testing::read_csv(read_file(root / (alone + ".csv"))), alone)[0];
        auto got = series_rows[r - first];
        EXPECT_EQ(got[record_column], std::to_string(r));
        EXPECT_EQ(got[date_column], c.dates[r]);
        EXPECT_EQ(got[reading_column],
                  "fields sst records " + range + " decoded whole-grid weights area");
        EXPECT_NE(got[weighted_mean_column], "");
        // The cells of the entry's name, files and reading are its own.
        for (const summary_column other :
             {directory_column, dataset_bytes_column, dataset_modified_column, stamps_column,
              list_column, record_column, reading_column}) {
          got[other].clear();
          expected[other].clear();
        }
        EXPECT_EQ(got, expected);
      }
      EXPECT_EQ(read_file(series / "fort.92"), dumps);
      EXPECT_EQ(read_file(series / "data/sohc_all_statistics.dat"), statistics);
    }
  }
}

// A range beyond the variable's records fails the entry, which has one
// row a field of no record, and its line says what the variable has; the
// options that cannot go with a series are refused.
TEST(RecordSeries, ARangeBeyondTheRecordsFailsAndWrongOptionsAreRefused) {
  const scratch_dir root;
  series_directory(root.path(), "series", "noleap");
  const tool_result beyond = run_batch(
      root.path(), with(tos_as_sst, {"--summary", "s.csv", "--records", "4:6", "series"}));
  EXPECT_EQ(beyond.exit_status, 1);
  EXPECT_NE(beyond.standard_error.find("sohc_batch: series: status 3: "), std::string::npos)
      << beyond.standard_error;
  const auto failed = rows_of(testing::read_csv(read_file(root / "s.csv")), "series");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0][status_column], "3");
  EXPECT_EQ(failed[0][record_column], "");
  EXPECT_EQ(failed[0][mean_column], "");

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--records", "3:1"}, "sohc_batch: --records 3:1: FIRST is after LAST"},
      {{"--records", "some"},
       "sohc_batch: --records some: expected all, or FIRST:LAST, records' places from 0"},
      {{"--records", "all", "--record", "1"},
       "sohc_batch: --record and --records: one way of choosing the records read"},
  };
  for (const auto& [options, line] : refused) {
    SCOPED_TRACE(options[1]);
    const tool_result run = run_batch(root.path(), with(options, {"series"}));
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, line + " (see sohc_batch --help)\n");
  }
  const tool_result figures = run_batch(root.path(), {"--records", "all", "--quicklook", "series"});
  EXPECT_EQ(figures.exit_status, 2);
  EXPECT_TRUE(figures.standard_error.starts_with("sohc_batch: --records and --quicklook: "))
      << figures.standard_error;
}

// How many times the file at `path` is opened, by anyone, while `act`
// runs: inotify's count of its opens.
std::size_t opens_of(const fs::path& path, const std::function<void()>& act) {
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watcher, 0);
  EXPECT_GE(::inotify_add_watch(watcher, path.c_str(), IN_OPEN), 0);
  act();
  std::size_t opens = 0;
  alignas(inotify_event) std::array<char, 4096> events{};
  for (ssize_t got = 0; (got = ::read(watcher, events.data(), events.size())) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
      if ((event->mask & IN_OPEN) != 0) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watcher);
  return opens;
}

// The run of a series opens its file no more often than the run of one
// record does: once for all its records.
TEST(RecordSeries, ASeriesOpensItsFileAsOftenAsOneRecord) {
  const scratch_dir root;
  const fs::path series = series_directory(root.path(), "series", "noleap");
  const auto opens_for = [&](const std::string& range) {
    return opens_of(series / dataset, [&] {
      const tool_result run = run_batch(
          root.path(),
          with(tos_as_sst, {"--summary-only", "--summary", "s.csv", "--records", range, "series"}));
      EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    });
  };
  const std::size_t one = opens_for("0:0");
  EXPECT_GT(one, 0U);
  EXPECT_EQ(opens_for("all"), one);
}

// --resume keeps a series whose rows are all there and runs again one
// whose last record's row is cut off; sohc_quicklook draws the summary.
TEST(RecordSeries, ResumeKeepsOnlyAWholeSeriesAndTheFigureDrawsIt) {
  const scratch_dir root;
  series_directory(root.path(), "a", "noleap");
  series_directory(root.path(), "b", "noleap");
  const std::vector<std::string> options =
      with(tos_as_sst, {"--summary", "s.csv", "--summary-only", "--records", "all", "a", "b"});
  ASSERT_EQ(run_batch(root.path(), options).exit_status, 0);
  const std::string whole = read_file(root / "s.csv");
  ASSERT_EQ(lines_of(whole).size(), 1 + 2 * records);

  const tool_result kept = run_batch(root.path(), with(options, {"--resume"}));
  EXPECT_EQ(kept.exit_status, 0) << kept.standard_error;
  EXPECT_NE(kept.standard_error.find("2 directories: 2 done before"), std::string::npos)
      << kept.standard_error;
  EXPECT_EQ(read_file(root / "s.csv"), whole);

  // b's last row gone: b runs again, a is kept.
  const std::vector<std::string> lines = lines_of(whole);
  std::string cut;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) cut += lines[k] + "\n";
  testing::write_file(root / "s.csv", cut);
  const tool_result resumed = run_batch(root.path(), with(options, {"--resume"}));
  EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
  EXPECT_NE(resumed.standard_error.find("1 done before, 1 succeeded"), std::string::npos)
      << resumed.standard_error;
  EXPECT_EQ(read_file(root / "s.csv"), whole);

  const tool_result figure = testing::run_program(SOHC_QUICKLOOK_BINARY, root.path(),
                                                  {"--summary", "s.csv", "-o", "series.png"});
  EXPECT_EQ(figure.exit_status, 0) << figure.standard_error;
  EXPECT_TRUE(fs::is_regular_file(root / "series.png"));
}

// Two ranges of records of one list, each a batch of its own, joined: the
// summary a batch of the whole range writes, byte for byte, the entry that
// fails in the second range failed as that batch fails it.
TEST(RecordSeries, TwoRangesJoinIntoTheirSeries) {
  const scratch_dir root;
  series_directory(root.path(), "a", "noleap");
  series_directory(root.path(), "b", "noleap", 3);
  testing::write_file(root / "list.txt", "a\nb\n");
  const auto batch = [&](const std::string& range, const std::string& summary) {
    return run_batch(root.path(), with(tos_as_sst, {"--summary-only", "--summary", summary,
                                                    "--records", range, "--from", "list.txt"}));
  };
  EXPECT_EQ(batch("0:5", "whole.csv").exit_status, 1);
  EXPECT_EQ(batch("3:5", "late.csv").exit_status, 1);
  EXPECT_EQ(batch("0:2", "early.csv").exit_status, 0);

  const tool_result joined = run_batch(
      root.path(), {"--join", "list.txt", "--summary", "joined.csv", "late.csv", "early.csv"});
  EXPECT_EQ(joined.exit_status, 0) << joined.standard_error;
  EXPECT_EQ(joined.standard_error,
            "sohc_batch: --join: 2 directories from 2 summaries: 1 succeeded, 1 failed, 0 not run "
            "(0 in no summary)\n");
  EXPECT_EQ(read_file(root / "joined.csv"), read_file(root / "whole.csv"));

  // Ranges that leave a gap are no series: the one after it is left out.
  EXPECT_EQ(batch("4:5", "gap.csv").exit_status, 1);
  const tool_result gap = run_batch(
      root.path(), {"--join", "list.txt", "--summary", "gap_joined.csv", "early.csv", "gap.csv"});
  EXPECT_EQ(gap.exit_status, 1);
  EXPECT_NE(gap.standard_error.find("\"gap.csv\" is a summary read otherwise"), std::string::npos)
      << gap.standard_error;

  // A range whose summary lacks an entry is named, whatever the other
  // range made of it (b failed there).
  ASSERT_EQ(run_batch(root.path(),
                      with(tos_as_sst, {"--summary-only", "--summary", "half.csv", "--records",
                                        "0:2", "--shard", "0/2", "--from", "list.txt"}))
                .exit_status,
            0);
  const tool_result half = run_batch(
      root.path(), {"--join", "list.txt", "--summary", "half_joined.csv", "half.csv", "late.csv"});
  EXPECT_EQ(half.exit_status, 1);
  EXPECT_EQ(half.standard_error,
            "sohc_batch: --join: b: records 0:2 in no summary\n"
            "sohc_batch: --join: 2 directories from 2 summaries: 1 succeeded, 1 failed, 0 not run "
            "(1 in no summary)\n");
}

// Every record of an entry whose first field has none (a 2-D variable)
// and whose second has six: --resume keeps all of them, and a join of the
// summary alone gives it back, byte for byte.
TEST(RecordSeries, AnEntryIsWholeByTheRecordsOfItsFirstFieldThatHasThem) {
  const scratch_dir root;
  series_directory(root.path(), "mixed", "noleap");
  testing::write_cf_dataset(
      root / "mixed/height.nc", {{"lat", rows}, {"lon", columns}},
      {cf_variable{.name = "zos",
                   .type = NC_FLOAT,
                   .dimensions = {"lat", "lon"},
                   .attributes = {text_attribute("units", "m")},
                   .value = [](std::size_t k) { return 0.01 * static_cast<double>(k); }}});
  testing::write_file(root / "list.txt", "mixed\n");
  const std::vector<std::string> options = {
      "--dataset", dataset,      "--fields",          "ohc,sst",      "--variable",
      "sst=tos",   "--variable", "ohc=height.nc:zos", "--whole-grid", "--summary-only",
      "--summary", "s.csv",      "--records",         "all",          "--from",
      "list.txt"};
  ASSERT_EQ(run_batch(root.path(), options).exit_status, 0);
  const std::string whole = read_file(root / "s.csv");
  ASSERT_EQ(lines_of(whole).size(), 1 + 2 * records);

  const tool_result resumed = run_batch(root.path(), with(options, {"--resume"}));
  EXPECT_NE(resumed.standard_error.find("1 done before, 0 succeeded"), std::string::npos)
      << resumed.standard_error;
  EXPECT_EQ(read_file(root / "s.csv"), whole);
  const tool_result joined = run_batch(root.path(), {"--join", "list.txt", "s.csv"});
  EXPECT_EQ(joined.exit_status, 0) << joined.standard_error;
  EXPECT_EQ(joined.standard_output, whole);
}

// A summary an earlier version wrote, without the columns added since
// (record), still draws.
TEST(RecordSeries, AnEarlierVersionsSummaryStillDraws) {
  const scratch_dir root;
  series_directory(root.path(), "a", "noleap");
  ASSERT_EQ(run_batch(root.path(), with(tos_as_sst, {"--summary-only", "--summary", "s.csv",
                                                     "--record", "2", "a"}))
                .exit_status,
            0);
  std::string earlier;
  for (auto row : testing::read_csv(read_file(root / "s.csv"))) {
    row.erase(row.begin() + record_column);
    std::string line;
    for (const std::string& cell : row) line += (line.empty() ? "" : ",") + cell;
    earlier += line + "\n";
  }
  testing::write_file(root / "earlier.csv", earlier);
  const tool_result figure =
      testing::run_program(SOHC_QUICKLOOK_BINARY, root.path(), {"--summary", "earlier.csv"});
  EXPECT_EQ(figure.exit_status, 0) << figure.standard_error;
  EXPECT_TRUE(fs::is_regular_file(root / "earlier.png"));
}

}  // namespace
}  // namespace sohc
