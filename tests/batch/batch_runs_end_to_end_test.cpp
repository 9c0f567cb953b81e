// The real sohc_batch over real directories: in each one it must leave
// exactly what sohc_stats leaves there, and its summary, standard error and
// exit status must tell the truth about every directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch_test_support.hpp"
#include "csv_reading.hpp"
#include "fields/field_table.hpp"
#include "netcdf_fixture.hpp"
#include "output/output_file.hpp"
#include "output/stats_record_writer.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "stats/field_statistics.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

constexpr rlim_t cpu_seconds_per_process = 10;

// A reader that spins instead of crashing (as one damaged file does under
// the sanitizers) is ended by its CPU limit like a crash.
void limit_cpu_time() {
  const rlimit cpu{cpu_seconds_per_process, cpu_seconds_per_process};
  setrlimit(RLIMIT_CPU, &cpu);
}

std::string status_of(const tool_result& result) {
  if (result.signal != 0) return "signal " + std::to_string(result.signal);
  return std::to_string(result.exit_status);
}

std::string without_last_newline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct table_case {
  std::string name;
  kind what;
};

// The batch's timeout, short for the named pipe's sake, yet far above what
// a run takes even under the sanitizers on a busy machine; sohc_stats has
// none, so its run there is ended the same way.
constexpr int timeout_seconds = 5;

TEST(Batch, EachDirectoryEndsAsSohcStatsEndsThere) {
  const std::vector<table_case> cases = {
      {"complete", kind::complete},
      {"no dataset", kind::no_dataset},
      {"no data directory", kind::no_data_directory},
      {"missing variable", kind::missing_variable},
      {"damaged header", kind::damaged_header},
      {"crashing reader", kind::crashing_reader},
      {"named pipe", kind::named_pipe},
      {"not there", kind::not_there},
      {"first dump unwritable", kind::first_dump_unwritable},
      {"last dump unwritable", kind::last_dump_unwritable},
      {"complete after failures", kind::complete},
      {"all points missing", kind::all_points_missing},
  };
  const scratch_dir batch_root;
  const scratch_dir single_root;
  std::vector<std::string> arguments = {
      "-j", "2", "--timeout", std::to_string(timeout_seconds), "--summary", summary_name};
  for (const table_case& c : cases) {
    prepare_directory(batch_root / c.name, c.what);
    prepare_directory(single_root / c.name, c.what);
    arguments.push_back(c.name);
  }

  const tool_result batch = run_batch(batch_root.path(), arguments, limit_cpu_time);
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_EQ(batch.standard_output, "");
  const auto line = summary_line(batch.standard_error);
  ASSERT_TRUE(line) << batch.standard_error;
  EXPECT_EQ(line->directories, static_cast<int>(cases.size()));
  EXPECT_EQ(line->succeeded, 3);
  EXPECT_EQ(line->failed, static_cast<int>(cases.size()) - 3);
  // Before it, one line for each failed directory, as its run ended.
  std::multiset<std::string> failures;
  for (const std::string& failure : lines_before_the_last(batch.standard_error)) {
    failures.insert(failure);
  }
  std::multiset<std::string> expected_failures;

  const auto table = testing::read_csv(read_file(batch_root / summary_name));
  ASSERT_EQ(table.size(), 1 + 4 * cases.size());
  EXPECT_EQ(table[0], summary_header_names);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const table_case& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto rows = rows_of(table, c.name);
    ASSERT_EQ(rows.size(), 4U);
    for (std::size_t field = 0; field < 4; ++field) {
      // In the list's order, whatever order the runs ended in.
      EXPECT_EQ(table[1 + 4 * k + field], rows[field]);
      EXPECT_EQ(rows[field].size(), summary_header_names.size());
      EXPECT_EQ(rows[field][field_column], testing::field_names[field]);
    }
    const auto& row = rows[0];

    if (c.what == kind::not_there) {
      EXPECT_EQ(row[status_column], "2");
      EXPECT_EQ(row[diagnostic_column],
                "sohc_batch: cannot enter \"not there\": No such file or directory");
      EXPECT_FALSE(fs::exists(batch_root / c.name));
      continue;
    }
    const tool_result single = testing::run_tool_prepared(single_root / c.name, [] {
      limit_cpu_time();
      alarm(timeout_seconds);
    });
    EXPECT_EQ(contents(batch_root / c.name), contents(single_root / c.name));
    // A run that hangs (the named pipe; under the sanitizers also the
    // damaged netCDF-4 file, which makes the library spin instead of crash)
    // is ended by the time limit in both.
    if (c.what == kind::named_pipe) {
      EXPECT_EQ(single.signal, SIGALRM);
    }
    if (single.signal == SIGALRM) {
      EXPECT_EQ(row[status_column], "timed out");
      EXPECT_EQ(row[diagnostic_column], "");
    } else {
      EXPECT_EQ(row[status_column], status_of(single));
      EXPECT_EQ(row[diagnostic_column], without_last_newline(single.standard_error));
    }
    // Statistics and what was read exactly where a run succeeded; the
    // dataset's stamp wherever there is a dataset.
    const bool has_dataset = c.what != kind::no_dataset;
    for (std::size_t field = 0; field < 4; ++field) {
      const auto& field_row = rows[field];
      for (std::size_t column = valid_points_column; column < variable_column; ++column) {
        // Weighted only where a batch weights its points.
        if (column == weighted_mean_column || column == weighted_std_dev_column) {
          EXPECT_EQ(field_row[column], "") << summary_header_names[column];
          continue;
        }
        // The statistics, what was read and the files the run read as it
        // found them: after a success; the dataset's stamp: where it is.
        const bool of_the_run = column < dataset_bytes_column || column == stamps_column;
        EXPECT_EQ(field_row[column].empty(), of_the_run ? row[status_column] != "0" : !has_dataset)
            << summary_header_names[column];
      }
      // Where each field was read from, and how much of it.
      EXPECT_EQ(field_row[variable_column], testing::field_names[field]);
      EXPECT_EQ(field_row[file_column], "sohc_all.nc");
      EXPECT_EQ(field_row[region_column], row[status_column] == "0" ? "241x641" : "");
    }
    if (row[status_column] != "0") {
      std::string expected = "sohc_batch: " + c.name + ": ";
      expected += row[status_column] == "timed out" || row[status_column].starts_with("signal")
                      ? row[status_column]
                      : "status " + row[status_column];
      if (!row[diagnostic_column].empty()) expected += ": " + row[diagnostic_column];
      expected_failures.insert(expected);
    }
  }
  expected_failures.insert(
      "sohc_batch: not there: status 2: sohc_batch: cannot enter \"not there\": No such file or "
      "directory");
  EXPECT_EQ(failures, expected_failures);
}

// One worker, its reader kept from a successful run, meets a dataset
// without a variable: the line names the dataset as a fresh process would.
TEST(Batch, AReaderKeptFromASuccessfulRunNamesTheNextDatasetAsAFreshOneDoes) {
  const scratch_dir root;
  prepare_directory(root / "complete", kind::complete);
  prepare_directory(root / "missing", kind::missing_variable);
  const tool_result batch =
      run_batch(root.path(), {"-j", "1", "--summary", summary_name, "complete", "missing"});
  EXPECT_EQ(batch.exit_status, 1);
  const tool_result single = testing::run_tool(root / "missing");
  const auto rows = rows_of(testing::read_csv(read_file(root / summary_name)), "missing");
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[0][status_column], "3");
  EXPECT_EQ(rows[0][diagnostic_column], without_last_newline(single.standard_error));
}

// The batch's speed rests on loading the libraries once per worker: each
// worker starts the reader program once, whatever the number of its
// directories (each read in a process forked from that program), also
// where the fields read end before the last one. The tests' build of the
// reader notes each start.
TEST(Batch, StartsTheReaderProgramOnceAWorker) {
  constexpr int directories = 20;
  const scratch_dir root;
  std::vector<std::string> names;
  for (int k = 0; k < directories; ++k) {
    names.push_back(std::to_string(k) + "_directory");
    prepare_directory(root / names.back(), kind::complete);
  }
  for (const auto& [jobs, fields] : {std::pair{1, "ohc,sst,ssha,omld"},
                                     std::pair{2, "ohc,sst,ssha,omld"}, std::pair{1, "ohc,sst"}}) {
    SCOPED_TRACE(jobs);
    SCOPED_TRACE(fields);
    const fs::path starts = root / (std::to_string(jobs) + fields + "_starts");
    std::vector<std::string> arguments = {"-j", std::to_string(jobs), "--fields", fields};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const tool_result batch =
        testing::run_program(SOHC_BATCH_SEAMS_BINARY, root.path(), arguments,
                             [&] { setenv("SOHC_TEST_READER_STARTS", starts.c_str(), 1); });
    ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
    const std::string noted = read_file(starts);
    const auto count = std::count(noted.begin(), noted.end(), '\n');
    EXPECT_GE(count, 1);
    EXPECT_LE(count, jobs);
  }
}

// Directories whose dataset is missing or damaged, or that are not there,
// fail as sohc_stats fails there, and cost the batch no new worker nor
// reader: one reader program serves a worker's whole list, whatever fails.
TEST(Batch, KeepsItsReaderAcrossDirectoriesThatFail) {
  const scratch_dir root;
  std::vector<std::string> arguments = {"-j", "1"};
  for (int k = 0; k < 12; ++k) {
    const std::string name = std::to_string(k) + "_directory";
    const kind what = k % 4 == 1   ? kind::no_dataset
                      : k % 4 == 2 ? kind::damaged_header
                      : k % 4 == 3 ? kind::not_there
                                   : kind::complete;
    prepare_directory(root / name, what);
    arguments.push_back(name);
  }
  const fs::path starts = root / "starts";
  const tool_result batch =
      testing::run_program(SOHC_BATCH_SEAMS_BINARY, root.path(), arguments,
                           [&] { setenv("SOHC_TEST_READER_STARTS", starts.c_str(), 1); });
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_NE(batch.standard_error.find("12 directories: 3 succeeded, 9 failed"), std::string::npos)
      << batch.standard_error;
  const std::string noted = read_file(starts);
  EXPECT_EQ(std::count(noted.begin(), noted.end(), '\n'), 1) << "a reader started for a failure";
}

// With --quicklook each successful directory also gets the figure that
// sohc_quicklook draws there; a directory whose run failed gets none, and a
// figure that cannot be written fails the directory as it fails
// sohc_quicklook. Beside the summary goes the archive's figure that
// sohc_quicklook --summary draws.
TEST(Batch, QuicklookDrawsTheFigureOfEachSuccessfulDirectory) {
  const scratch_dir root;
  prepare_directory(root / "complete", kind::complete);
  prepare_directory(root / "missing", kind::missing_variable);
  prepare_directory(root / "taken", kind::complete);
  fs::create_directory(root / "taken/sohc_all_quicklook.png");
  const tool_result batch = run_batch(
      root.path(), {"--quicklook", "--summary", summary_name, "complete", "missing", "taken"});
  EXPECT_EQ(batch.exit_status, 1);
  const tool_result alone =
      testing::run_program(SOHC_QUICKLOOK_BINARY, root / "complete", {"-o", "alone.png"});
  ASSERT_EQ(alone.exit_status, 0) << alone.standard_error;
  EXPECT_TRUE(read_file(root / "complete/sohc_all_quicklook.png") ==
              read_file(root / "complete/alone.png"))
      << "the batch drew another figure than sohc_quicklook";
  EXPECT_FALSE(fs::exists(root / "missing/sohc_all_quicklook.png"));
  const tool_result archive = testing::run_program(SOHC_QUICKLOOK_BINARY, root.path(),
                                                   {"--summary", summary_name, "-o", "alone.png"});
  ASSERT_EQ(archive.exit_status, 0) << archive.standard_error;
  EXPECT_TRUE(read_file(root / "summary.png") == read_file(root / "alone.png"))
      << "the batch drew another figure of the archive than sohc_quicklook";

  const auto table = testing::read_csv(read_file(root / summary_name));
  EXPECT_EQ(rows_of(table, "complete").at(0)[status_column], "0");
  EXPECT_EQ(rows_of(table, "missing").at(0)[status_column], "3");
  const auto taken = rows_of(table, "taken");
  ASSERT_EQ(taken.size(), 4U);
  EXPECT_EQ(taken[0][status_column], "2");
  EXPECT_EQ(taken[0][diagnostic_column],
            "sohc_quicklook: cannot create \"sohc_all_quicklook.png\": Is a directory");
  EXPECT_EQ(taken[0][valid_points_column], "");
  // The run itself had finished: its files are sohc_stats's.
  EXPECT_EQ(read_file(root / "taken/fort.94"), testing::standard_dump(3));
}

// With --quicklook, a directory whose reader died once its last field was
// read ends as sohc_quicklook ends there: its figure has none of the labels
// it draws, so the run ends with the reader's death line and status 3 (its
// dumps and statistics whole, as sohc_stats writes them), never with its
// worker's crash; the next directory goes on.
TEST(Batch, QuicklookEndsADirectoryWhoseReaderDiedAfterItsLastReadAsSohcQuicklook) {
  const scratch_dir root;
  const std::vector<std::string> names = {"first", "second"};
  for (const std::string& name : names) prepare_directory(root / name, kind::complete);
  const auto die_after_the_last_read = [] {
    setenv("SOHC_TEST_READER_DEATH", "after_last_read", 1);
  };
  const tool_result alone = testing::run_program(SOHC_QUICKLOOK_SEAMS_BINARY, root / "first",
                                                 {"-o", "alone.png"}, die_after_the_last_read);
  ASSERT_EQ(alone.exit_status, 3) << alone.standard_error;
  fs::remove(root / "first/alone.png");
  const tool_result batch =
      testing::run_program(SOHC_BATCH_SEAMS_BINARY, root.path(),
                           {"-j", "1", "--quicklook", "--summary", summary_name, "first", "second"},
                           die_after_the_last_read);
  EXPECT_EQ(batch.signal, 0);
  EXPECT_EQ(batch.exit_status, 1);
  const auto table = testing::read_csv(read_file(root / summary_name));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto rows = rows_of(table, name);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0][status_column], "3");
    EXPECT_EQ(rows[0][diagnostic_column], without_last_newline(alone.standard_error));
    EXPECT_NE(
        batch.standard_error.find("sohc_batch: " + name + ": status 3: " + alone.standard_error),
        std::string::npos)
        << batch.standard_error;
    EXPECT_EQ(read_file(root / name / "fort.94"), testing::standard_dump(3));
    EXPECT_EQ(read_file(root / name / "data/sohc_all_statistics.dat"),
              testing::standard_statistics());
  }
}

// A run whose reader is still at work after its last read (here spending
// five seconds) when its time is up leaves what sohc_stats leaves ended there:
// every dump whole, the statistics file empty. The last dump is written
// while the reader finishes, not after; the directory after it, held by
// the worker ahead, runs in the next worker and ends alike.
TEST(Batch, ARunTimedOutAfterItsLastReadLeavesEveryDump) {
  const scratch_dir root;
  const std::vector<std::string> names = {"first", "second"};
  for (const std::string& name : names) prepare_directory(root / name, kind::complete);
  // Below the seconds the reader spends after the last read, which its run
  // reaches after its directory is given: the time is up within them, and
  // long after the last dump could have been written.
  const tool_result batch = testing::run_program(
      SOHC_BATCH_SEAMS_BINARY, root.path(), {"-j", "1", "--timeout", "3", "first", "second"}, [] {
        setenv("SOHC_TEST_READER_PAUSE", "after_last_read", 1);
        setenv("SOHC_TEST_READER_PAUSE_SECONDS", "5", 1);
      });
  EXPECT_EQ(batch.signal, 0);
  EXPECT_EQ(batch.exit_status, 1);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(batch.standard_error.find("sohc_batch: " + name + ": timed out\n"), std::string::npos)
        << batch.standard_error;
    for (std::size_t k = 0; k < field_table.size(); ++k) {
      EXPECT_EQ(read_file(root / name / field_table[k].dump_file),
                testing::standard_dump(static_cast<int>(k)));
    }
    EXPECT_EQ(read_file(root / name / "data/sohc_all_statistics.dat"), "");
  }
}

// A directory changed while its worker still writes the directory before
// it, holding it ahead, is read as it is in its turn, as one taken when the
// one before has ended is: its dataset replaced before its run began, the
// summary stamps the new one; the directory moved away, another put in its
// place, after its run began, the new one is read and written in, and the
// one moved away is left as it was. The worker is held (a library
// preloaded into it) at the first directory's first dump, and at its
// statistics lines, which it writes after the next run began.
TEST(Batch, ADirectoryChangedWhileTheOneBeforeIsWrittenIsReadAsItIsInItsTurn) {
  struct change_case {
    const char* name;
    const char* hold_variable;
    const char* hold_at;
    bool moved_away;
    bool replaced;  // by another directory of the same name
  };
  const std::vector<change_case> cases = {
      {"dataset replaced", "SOHC_TEST_HOLD_AT_OPEN", "fort.91", false, true},
      {"directory moved away", "SOHC_TEST_HOLD_AT_WRITE", "sohc_all_statistics.dat", true, true},
      {"directory removed", "SOHC_TEST_HOLD_AT_WRITE", "sohc_all_statistics.dat", true, false},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    prepare_directory(root / "first", kind::complete);
    prepare_directory(root / "second", kind::complete);
    // What the second directory becomes, and what sohc_stats leaves there.
    prepare_directory(root / "changed", kind::missing_variable);
    prepare_directory(root / "alone", kind::missing_variable);
    const tool_result alone = testing::run_tool(root / "alone");
    const std::string hold = (root / "hold").string();
    const std::string held = (root / "held").string();
    write_file(hold, "");
    std::atomic<bool> ended = false;
    std::thread changer([&] {
      while (!fs::exists(held) && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (c.moved_away) {
        fs::rename(root / "second", root / "moved");
        if (c.replaced) fs::rename(root / "changed", root / "second");
      } else {
        fs::rename(root / "changed/sohc_all.nc", root / "second/sohc_all.nc");
      }
      fs::remove(hold);
    });
    const tool_result batch =
        testing::run_program(SOHC_BATCH_BINARY, root.path(),
                             {"-j", "1", "--summary", summary_name, "first", "second"}, [&] {
                               setenv("LD_PRELOAD", SOHC_TEST_HOLD_LIBRARY, 1);
                               setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
                               setenv(c.hold_variable, c.hold_at, 1);
                               setenv("SOHC_TEST_HOLD", hold.c_str(), 1);
                               setenv("SOHC_TEST_HELD", held.c_str(), 1);
                             });
    ended = true;
    changer.join();
    ASSERT_TRUE(fs::exists(held)) << "never held";
    EXPECT_EQ(batch.exit_status, 1) << batch.standard_error;
    const auto table = testing::read_csv(read_file(root / summary_name));
    const auto rows = rows_of(table, "second");
    ASSERT_EQ(rows.size(), 4U);
    if (!c.replaced) {
      // Nothing is there to read, and the summary stamps no dataset.
      EXPECT_EQ(rows[0][status_column], "2");
      EXPECT_EQ(rows[0][dataset_bytes_column], "");
      EXPECT_EQ(rows[0][dataset_modified_column], "");
      EXPECT_EQ(contents(root / "moved").size(), 2U) << "written in";  // the dataset, data/
      continue;
    }
    EXPECT_EQ(rows[0][status_column], "3");
    EXPECT_EQ(rows[0][diagnostic_column], without_last_newline(alone.standard_error));
    EXPECT_EQ(rows[0][dataset_bytes_column],
              std::to_string(fs::file_size(root / "second/sohc_all.nc")));
    fs::remove(root / "alone/sohc_all.nc");
    fs::remove(root / "second/sohc_all.nc");
    EXPECT_EQ(contents(root / "second"), contents(root / "alone"));
    if (c.moved_away) {
      EXPECT_EQ(contents(root / "moved").size(), 2U) << "written in";  // the dataset, data/
    }
  }
}

// A worker draws figure after figure without holding on to any of their
// memory: under an address-space limit far below what twenty figures'
// images and fields would take if each were kept, every directory still
// succeeds. (The sanitizers' runtime reserves more address space than any
// such limit.)
TEST(Batch, OneWorkerDrawsManyFiguresWithinAFixedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  constexpr int directories = 20;
  const scratch_dir root;
  const std::vector<std::string> options = {"-j", "1", "--quicklook"};
  std::vector<std::string> names;
  for (int k = 0; k < directories; ++k) {
    names.push_back(std::string("d").append(std::to_string(k)));
    prepare_directory(root / names.back(), kind::complete);
  }
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), names.begin(), names.end());

  const tool_result batch = run_batch(root.path(), arguments, limit_address_space);
  EXPECT_EQ(batch.exit_status, 0) << batch.standard_error;
  for (const std::string& name : names) {
    EXPECT_EQ(read_file(root / name / "fort.93"), testing::standard_dump(2)) << name;
  }
  // The first figure and the last, drawn with the most behind it, are
  // sohc_quicklook's (each figure's title names its directory).
  for (const std::string& name : {names.front(), names.back()}) {
    const fs::path dir = root / name;
    const tool_result alone = testing::run_program(SOHC_QUICKLOOK_BINARY, dir, {"-o", "alone.png"});
    ASSERT_EQ(alone.exit_status, 0) << alone.standard_error;
    EXPECT_TRUE(read_file(dir / "sohc_all_quicklook.png") == read_file(dir / "alone.png")) << name;
  }
}

// The summary's numbers, read back, are the very statistics the run
// computed: the same bits, and the same records when formatted again.
TEST(Batch, SummaryNumbersReadBackToTheRecordsBitForBit) {
  const scratch_dir root;
  prepare_directory(root / "standard", kind::complete);
  prepare_directory(root / "all missing", kind::all_points_missing);
  const tool_result batch =
      run_batch(root.path(), {"--summary", summary_name, "standard", "all missing"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const auto table = testing::read_csv(read_file(root / summary_name));
  ASSERT_EQ(table.size(), 9U);

  for (const std::string directory : {"standard", "all missing"}) {
    SCOPED_TRACE(directory);
    const auto rows = rows_of(table, directory);
    ASSERT_EQ(rows.size(), 4U);
    const fs::path records = root / "reformatted.dat";
    {
      output_file file = output_file::create(records.c_str(), "test");
      for (std::size_t field = 0; field < 4; ++field) {
        const auto& row = rows[field];
        field_stats read_back{};
        read_back.valid_count = std::stoi(row[valid_points_column]);
        read_back.outlier_count = std::stoi(row[outliers_column]);
        read_back.std_dev = std::strtod(row[std_dev_column].c_str(), nullptr);
        read_back.mean = std::strtod(row[mean_column].c_str(), nullptr);
        // Read as doubles, as a data-frame library reads them: exactly the
        // single-precision values.
        const double min = std::strtod(row[min_column].c_str(), nullptr);
        const double max = std::strtod(row[max_column].c_str(), nullptr);
        read_back.min_value = static_cast<float>(min);
        read_back.max_value = static_cast<float>(max);
        EXPECT_EQ(static_cast<double>(read_back.min_value), min);
        EXPECT_EQ(static_cast<double>(read_back.max_value), max);
        write_stats_record(read_back, file);

        if (directory == "standard") {
          field_grid grid{};
          const auto values = testing::pattern_field(static_cast<int>(field));
          std::copy(values.begin(), values.end(), grid.begin());
          const field_stats expected = statistics_of(grid);
          EXPECT_EQ(read_back.valid_count, expected.valid_count);
          EXPECT_EQ(read_back.outlier_count, expected.outlier_count);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(read_back.std_dev),
                    std::bit_cast<std::uint64_t>(expected.std_dev));
          EXPECT_EQ(std::bit_cast<std::uint64_t>(read_back.mean),
                    std::bit_cast<std::uint64_t>(expected.mean));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(read_back.min_value),
                    std::bit_cast<std::uint32_t>(expected.min_value));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(read_back.max_value),
                    std::bit_cast<std::uint32_t>(expected.max_value));
        }
      }
      file.close();
    }
    EXPECT_EQ(read_file(records), read_file(root / directory / "data/sohc_all_statistics.dat"));
  }
}

// The summary says what was read: the format, the records of a field's
// variable and its whole grid, of which the run reads the first record's
// corner, as sohc_stats does (and says nothing of it).
TEST(Batch, SummarySaysWhatWasRead) {
  const scratch_dir root;
  fs::create_directories(root / "d/data");
  auto variables = testing::standard_variables();
  variables[0].shape = {3, 245, 650};  // ohc: 3 records of a larger grid
  variables[3].shape = {ny, nx};       // omld: no record dimension
  testing::write_dataset(root / "d/sohc_all.nc", variables, testing::file_format::netcdf4);
  const tool_result batch = run_batch(root.path(), {"--summary", summary_name, "d"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  const auto rows = rows_of(testing::read_csv(read_file(root / summary_name)), "d");
  ASSERT_EQ(rows.size(), 4U);
  const auto described = [&](std::size_t field) {
    return rows[field][format_column] + ',' + rows[field][records_column] + ',' +
           rows[field][grid_column];
  };
  EXPECT_EQ(described(0), "netCDF-4,3,245x650");
  EXPECT_EQ(described(1), "netCDF-4,1,241x641");
  EXPECT_EQ(described(3), "netCDF-4,,241x641");
  EXPECT_EQ(rows[0][dataset_bytes_column], std::to_string(fs::file_size(root / "d/sohc_all.nc")));
}

// More runs at once than the limit of open files serves: the batch says so
// and runs fewer at once, before any run starts, and accounts for every
// directory; it never ends its runs for want of a descriptor.
TEST(Batch, RunsAtOnceFitTheLimitOfOpenFiles) {
  constexpr std::size_t directories = 200;
  const scratch_dir root;
  std::string list;
  for (std::size_t k = 0; k < directories; ++k) {
    const std::string name = std::string("d").append(std::to_string(k));
    // A few that run whole among many that fail at once.
    prepare_directory(root / name, k % 50 == 0 ? kind::complete : kind::not_there);
    list += name + "\n";
  }
  write_file(root / "list", list);
  const tool_result batch =
      run_batch(root.path(), {"-j", "1000", "--from", "list", "--summary", summary_name}, [] {
        const rlimit files{256, 256};
        setrlimit(RLIMIT_NOFILE, &files);
      });
  EXPECT_EQ(batch.exit_status, 1);
  const std::string said = "sohc_batch: the limit of 256 open files (ulimit -n) serves ";
  ASSERT_TRUE(batch.standard_error.starts_with(said)) << batch.standard_error;
  const std::string first_line = batch.standard_error.substr(0, batch.standard_error.find('\n'));
  EXPECT_TRUE(first_line.ends_with(", not 200")) << first_line;
  const auto counts = summary_line(batch.standard_error);
  ASSERT_TRUE(counts) << batch.standard_error;
  EXPECT_EQ(counts->succeeded, static_cast<int>(directories / 50));
  EXPECT_EQ(counts->failed, static_cast<int>(directories - directories / 50));
  const std::string first_summary = read_file(root / summary_name);
  const auto table = testing::read_csv(first_summary);
  ASSERT_EQ(table.size(), 1 + 4 * directories);
  for (std::size_t k = 0; k < directories; ++k) {
    EXPECT_EQ(table[1 + 4 * k][status_column], k % 50 == 0 ? "0" : "2") << k;
  }

  // Where the hard limit allows more, the batch takes what it needs, silently.
  const tool_result raised =
      run_batch(root.path(), {"-j", "1000", "--from", "list", "--summary", summary_name}, [] {
        const rlimit files{256, 4096};
        setrlimit(RLIMIT_NOFILE, &files);
      });
  EXPECT_EQ(raised.exit_status, 1);
  EXPECT_FALSE(raised.standard_error.starts_with(said)) << raised.standard_error;
  EXPECT_EQ(read_file(root / summary_name), first_summary);
}

}  // namespace
}  // namespace sohc
