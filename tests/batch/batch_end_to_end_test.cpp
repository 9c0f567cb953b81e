// The real sohc_batch over real directories: in each one it must leave
// exactly what sohc_stats leaves there, and its summary, standard error and
// exit status must tell the truth about every directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "byte_patch.hpp"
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
constexpr const char* summary_name = "summary.csv";
const std::vector<std::string> summary_columns = {
    "directory", "status",  "diagnostic", "field",         "valid_points",
    "outliers",  "std_dev", "mean",       "min",           "max",
    "format",    "records", "grid",       "dataset_bytes", "dataset_modified",
    "variable",  "file",    "region",     "units",         "date",
    "notes",     "list",    "share",      "reading"};
constexpr std::size_t first_statistic = 4;
constexpr std::size_t first_stamp = 13;
constexpr std::size_t first_source = 15;

tool_result run_batch(const fs::path& where, const std::vector<std::string>& arguments,
                      const std::function<void()>& prepare = nullptr) {
  return testing::run_program(SOHC_BATCH_BINARY, where, arguments, prepare);
}

// Far below what a list read without bound takes, far above what a batch
// and a worker drawing figures need. (The sanitizers' runtime reserves more
// address space than any such limit: there the limit is left out.)
constexpr rlim_t bounded_address_space = rlim_t{320} << 20;

void limit_address_space() {
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit limit{bounded_address_space, bounded_address_space};
  setrlimit(RLIMIT_AS, &limit);
#endif
}

// A reader that spins instead of crashing (as one damaged file does under
// the sanitizers) is ended by its CPU limit like a crash.
void limit_cpu_time() {
  const rlimit cpu{cpu_seconds_per_process, cpu_seconds_per_process};
  setrlimit(RLIMIT_CPU, &cpu);
}

// The kinds of directory a batch meets.
enum class kind {
  complete,
  no_dataset,
  no_data_directory,
  missing_variable,
  damaged_header,
  crashing_reader,
  named_pipe,
  not_there,
  all_points_missing,
};

std::string netcdf4_sample_that_crashes_the_library() {
  const scratch_dir dir;
  const fs::path sample = dir / "sample.nc";
  const std::string command =
      std::string(SOHC_SAMPLE_GENERATOR) + " --format netcdf4 " + sample.string();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("no sample");
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(SOHC_FUZZ_CASES "/netcdf4_damage")) {
    cases.push_back(entry.path());
  }
  std::sort(cases.begin(), cases.end());
  return testing::apply_byte_patch(read_file(sample), read_file(cases.front()));
}

void prepare_directory(const fs::path& dir, kind what) {
  if (what == kind::not_there) return;
  fs::create_directories(dir);
  if (what != kind::no_data_directory) fs::create_directory(dir / "data");
  auto variables = testing::standard_variables();
  switch (what) {
    case kind::complete:
    case kind::no_data_directory:
      testing::write_dataset(dir / "sohc_all.nc", variables);
      break;
    case kind::missing_variable:
      variables.erase(variables.begin() + 2);
      testing::write_dataset(dir / "sohc_all.nc", variables);
      break;
    case kind::damaged_header: {
      testing::write_dataset(dir / "sohc_all.nc", variables);
      std::string bytes = read_file(dir / "sohc_all.nc");
      bytes[11] = '\x0C';  // the dimension list's tag
      write_file(dir / "sohc_all.nc", bytes);
      break;
    }
    case kind::crashing_reader:
      write_file(dir / "sohc_all.nc", netcdf4_sample_that_crashes_the_library());
      break;
    case kind::named_pipe:
      ASSERT_EQ(mkfifo((dir / "sohc_all.nc").c_str(), 0644), 0);
      break;
    case kind::all_points_missing:
      for (auto& variable : variables) variable.value = [](std::size_t) { return -999.0; };
      testing::write_dataset(dir / "sohc_all.nc", variables);
      break;
    case kind::no_dataset:
    case kind::not_there:
      break;
  }
}

// Every file under `dir` with its bytes ("<pipe>" for a named pipe).
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> found;
  if (!fs::exists(dir)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_fifo()) {
      found[name] = "<pipe>";
    } else if (entry.is_directory()) {
      found[name] = "<directory>";
    } else {
      found[name] = read_file(entry.path());
    }
  }
  return found;
}

std::string status_of(const tool_result& result) {
  if (result.signal != 0) return "signal " + std::to_string(result.signal);
  return std::to_string(result.exit_status);
}

std::string without_last_newline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The summary's rows of one directory, checked for their shape.
std::vector<testing::csv_row> rows_of(const std::vector<testing::csv_row>& table,
                                      const std::string& directory) {
  std::vector<testing::csv_row> rows;
  for (const auto& row : table) {
    if (row.at(0) == directory) rows.push_back(row);
  }
  return rows;
}

// The lines of `text` but the last, which ends it.
std::vector<std::string> lines_before_the_last(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos && end + 1 < text.size();
       end = text.find('\n', from)) {
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The summary's lines, line ends dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// A line's cells, for a line without quotes.
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  for (std::size_t from = 0;;) {
    const std::size_t comma = line.find(',', from);
    cells.push_back(line.substr(from, comma - from));
    if (comma == std::string::npos) return cells;
    from = comma + 1;
  }
}

std::string line_of(const std::vector<std::string>& cells) {
  std::string line;
  for (const std::string& cell : cells) {
    if (!line.empty()) line += ',';
    line += cell;
  }
  return line;
}

// The final line's counts, if `text` ends with exactly that one line:
// "sohc_batch: N directories: S succeeded, F failed, T.T s".
struct summary_counts {
  int directories = -1;
  int succeeded = -1;
  int failed = -1;
};
std::optional<summary_counts> summary_line(const std::string& whole) {
  const std::size_t last = whole.rfind('\n', whole.size() >= 2 ? whole.size() - 2 : 0);
  const std::string text =
      last == std::string::npos || whole.size() < 2 ? whole : whole.substr(last + 1);
  summary_counts counts;
  char noun[16] = {};
  double seconds = 0;
  int length = 0;
  const int matched =
      std::sscanf(text.c_str(), "sohc_batch: %d %15[a-z]: %d succeeded, %d failed, %lf s\n%n",
                  &counts.directories, noun, &counts.succeeded, &counts.failed, &seconds, &length);
  const std::string expected_noun = counts.directories == 1 ? "directory" : "directories";
  if (matched != 5 || noun != expected_noun || static_cast<std::size_t>(length) != text.size() ||
      text[text.size() - 1] != '\n' || text.find('\n') != text.size() - 1) {
    return std::nullopt;
  }
  return counts;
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
  EXPECT_EQ(table[0], summary_columns);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const table_case& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto rows = rows_of(table, c.name);
    ASSERT_EQ(rows.size(), 4U);
    for (std::size_t field = 0; field < 4; ++field) {
      // In the list's order, whatever order the runs ended in.
      EXPECT_EQ(table[1 + 4 * k + field], rows[field]);
      EXPECT_EQ(rows[field].size(), summary_columns.size());
      EXPECT_EQ(rows[field][3], testing::field_names[field]);
    }
    const auto& row = rows[0];

    if (c.what == kind::not_there) {
      EXPECT_EQ(row[1], "2");
      EXPECT_EQ(row[2], "sohc_batch: cannot enter \"not there\": No such file or directory");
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
      EXPECT_EQ(row[1], "timed out");
      EXPECT_EQ(row[2], "");
    } else {
      EXPECT_EQ(row[1], status_of(single));
      EXPECT_EQ(row[2], without_last_newline(single.standard_error));
    }
    // Statistics and what was read exactly where a run succeeded; the
    // dataset's stamp wherever there is a dataset.
    const bool has_dataset = c.what != kind::no_dataset;
    for (std::size_t field = 0; field < 4; ++field) {
      const auto& field_row = rows[field];
      for (std::size_t column = first_statistic; column < first_source; ++column) {
        EXPECT_EQ(field_row[column].empty(), column < first_stamp ? row[1] != "0" : !has_dataset)
            << summary_columns[column];
      }
      // Where each field was read from, and how much of it.
      EXPECT_EQ(field_row[first_source], testing::field_names[field]);
      EXPECT_EQ(field_row[first_source + 1], "sohc_all.nc");
      EXPECT_EQ(field_row[first_source + 2], row[1] == "0" ? "241x641" : "");
    }
    if (row[1] != "0") {
      std::string expected = "sohc_batch: " + c.name + ": ";
      expected +=
          row[1] == "timed out" || row[1].starts_with("signal") ? row[1] : "status " + row[1];
      if (!row[2].empty()) expected += ": " + row[2];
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
  EXPECT_EQ(rows[0][1], "3");
  EXPECT_EQ(rows[0][2], without_last_newline(single.standard_error));
}

// The batch's speed rests on loading the libraries once per worker: each
// worker starts the reader program once, whatever the number of its
// directories (each read in a process forked from that program). The
// tests' build of the reader notes each start.
TEST(Batch, StartsTheReaderProgramOnceAWorker) {
  constexpr int directories = 20;
  const scratch_dir root;
  std::vector<std::string> names;
  for (int k = 0; k < directories; ++k) {
    names.push_back(std::to_string(k) + "_directory");
    prepare_directory(root / names.back(), kind::complete);
  }
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    const fs::path starts = root / (std::to_string(jobs) + "_job_starts");
    std::vector<std::string> arguments = {"-j", std::to_string(jobs)};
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
  EXPECT_EQ(rows_of(table, "complete").at(0)[1], "0");
  EXPECT_EQ(rows_of(table, "missing").at(0)[1], "3");
  const auto taken = rows_of(table, "taken");
  ASSERT_EQ(taken.size(), 4U);
  EXPECT_EQ(taken[0][1], "2");
  EXPECT_EQ(taken[0][2],
            "sohc_quicklook: cannot create \"sohc_all_quicklook.png\": Is a directory");
  EXPECT_EQ(taken[0][4], "");
  // The run itself had finished: its files are sohc_stats's.
  EXPECT_EQ(read_file(root / "taken/fort.94"), testing::standard_dump(3));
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
        read_back.valid_count = std::stoi(row[4]);
        read_back.outlier_count = std::stoi(row[5]);
        read_back.std_dev = std::strtod(row[6].c_str(), nullptr);
        read_back.mean = std::strtod(row[7].c_str(), nullptr);
        // Read as doubles, as a data-frame library reads them: exactly the
        // single-precision values.
        const double min = std::strtod(row[8].c_str(), nullptr);
        const double max = std::strtod(row[9].c_str(), nullptr);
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

struct usage_case {
  std::string name;
  std::vector<std::string> arguments;
  std::string says;  // a part of the line
};

TEST(Batch, UsageErrorsGiveOneLineAndStatus2AndTouchNothing) {
  const std::vector<usage_case> cases = {
      {"no directory", {}, "no directory given"},
      {"unknown option", {"--frobnicate", "d"}, "--frobnicate"},
      {"list not there", {"--from", "no-such-list"}, "cannot read the list \"no-such-list\""},
      {"list is a directory", {"--from", "d"}, "cannot read the list \"d\": Is a directory"},
      {"no jobs", {"-j", "0", "d"}, "from 1 to 4096, not \"0\""},
      {"jobs not a number", {"-j", "many", "d"}, "--jobs"},
      {"timeout zero", {"--timeout", "0", "d"}, "--timeout"},
      {"timeout beyond a year", {"--timeout", "1e300", "d"}, "--timeout"},
      {"timeout not a number", {"--timeout", "nan", "d"}, "not \"nan\""},
      {"timeout of no end", {"--timeout", "inf", "d"}, "not \"inf\""},
      {"shard without a slash", {"--shard", "1-3", "d"}, "--shard"},
      {"shard beyond its count", {"--shard", "3/3", "d"}, "--shard"},
      {"shard of none", {"--shard", "0/0", "d"}, "--shard"},
      {"slurm shard outside an array", {"--shard", "slurm", "d"}, "SLURM_ARRAY_TASK_ID"},
      // Values at the edges of their types, checked before any arithmetic.
      {"jobs beyond the most", {"-j", "4097", "d"}, "from 1 to 4096, not \"4097\""},
      {"jobs beyond the type", {"-j", "18446744073709551616", "d"}, "--jobs"},
      {"block that wrapped", {"--block", "18446744073709551615:0", "d"}, "--block"},
      {"block beyond the longest list", {"--block", "10000001:0", "d"}, "--block"},
      {"block index beyond the type", {"--block", "1:18446744073709551616", "d"}, "--block"},
      {"shard count beyond the longest list",
       {"--shard", "0/18446744073709551615", "d"},
       "--shard"},
      {"timeout that underflows", {"--timeout", "1e-400", "d"}, "not \"1e-400\""},
      // An argument that would drive the terminal, shown escaped.
      {"an option holding an OSC sequence",
       {"--x\x1b]0;owned\a", "d"},
       R"("The following argument was not expected: --x\x1b]0;owned\x07")"},
  };
  for (const usage_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    prepare_directory(root / "d", kind::complete);
    const auto before = contents(root.path());
    const tool_result result =
        run_batch(root.path(), c.arguments, [] { unsetenv("SLURM_ARRAY_TASK_ID"); });
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_TRUE(result.standard_error.starts_with("sohc_batch: ")) << result.standard_error;
    EXPECT_NE(result.standard_error.find(c.says), std::string::npos) << result.standard_error;
    EXPECT_NE(result.standard_error.find("(usage: sohc_batch "), std::string::npos);
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
    // A line a person reads: no number of more than a dozen digits but
    // those the user gave.
    std::string line = result.standard_error;
    for (const std::string& argument : c.arguments) {
      for (std::size_t at = line.find(argument); !argument.empty() && at != std::string::npos;
           at = line.find(argument)) {
        line.erase(at, argument.size());
      }
    }
    std::size_t digits = 0;
    std::size_t longest = 0;
    for (const char character : line) {
      digits = std::isdigit(static_cast<unsigned char>(character)) != 0 ? digits + 1 : 0;
      longest = std::max(longest, digits);
    }
    EXPECT_LE(longest, 12U);
    EXPECT_EQ(contents(root.path()), before);
  }
}

// Hostile lists end with their status and one clear line, within an
// address space far below what reading /dev/zero whole would take: the
// list is read as it comes, and refused at its first fault.
TEST(Batch, HostileListsEndWithAClearLineInBoundedMemory) {
  const scratch_dir root;
  prepare_directory(root / "d0", kind::complete);
  std::string million = "d0\n";
  for (int k = 1; k < 1'000'000; ++k) million += std::to_string(k) + "\n";
  const std::string usage = " (usage: sohc_batch ";
  const struct {
    std::string name;
    std::string list;  // the text of the list, or a path to list from
    std::vector<std::string> options;
    int status;
    std::string first_line;  // and the last is the count, when the batch ran
  } cases[] = {
      {"a NUL byte",
       std::string("d0\nd1\0\n", 7),
       {},
       2,
       "sohc_batch: the list \"list\": line 2 holds a NUL byte (a list has one directory a "
       "line)" +
           usage},
      {"CR alone ends no line",
       "d0\rd1\r\n",
       {},
       1,
       R"(sohc_batch: "d0\rd1": status 2: "sohc_batch: cannot enter \"d0\rd1\": No such file )"
       R"(or directory")"},
      {"a line of 5,000 bytes",
       "d0\n" + std::string(5000, 'x') + "\n",
       {},
       2,
       "sohc_batch: the list \"list\": line 2 is longer than 4095 bytes" + usage},
      {"a million lines", million, {"--block", "1:0"}, 0, "sohc_batch: 1 directory: 1 succeeded"},
      {"more lines than a list holds",
       std::string(10'000'001, '\n'),
       {},
       2,
       "sohc_batch: the list \"list\" has more than 10000000 lines" + usage},
      {"/dev/zero",
       "/dev/zero",
       {},
       2,
       "sohc_batch: the list \"/dev/zero\": line 1 holds a NUL byte (a list has one directory a "
       "line)" +
           usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = c.list;
    if (!c.list.starts_with("/dev/")) {
      write_file(root / "list", c.list);
      source = "list";
    }
    std::vector<std::string> arguments = {"--from", source};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const tool_result batch = run_batch(root.path(), arguments, limit_address_space);
    EXPECT_EQ(batch.exit_status, c.status);
    EXPECT_TRUE(batch.standard_error.starts_with(c.first_line)) << batch.standard_error;
    EXPECT_EQ(std::count(batch.standard_error.begin(), batch.standard_error.end(), '\n'),
              c.status == 1 ? 2 : 1)
        << batch.standard_error;
  }
}

TEST(Batch, HelpAndVersion) {
  const scratch_dir root;
  const tool_result help = run_batch(root.path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.standard_output.find("--summary"), std::string::npos);
  const tool_result version = run_batch(root.path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.standard_output, "sohc_batch " SOHC_VERSION "\n");
}

// A list written on another system (CR LF line ends, a blank line among
// them) names the same directories; the summary goes to standard output
// with "-", as the list comes from standard input with "-"; a directory
// whose name a spreadsheet would take for a formula is marked in it.
TEST(Batch, ReadsCrLfListsWritesTheSummaryToStandardOutputAndMarksFormulaNames) {
  const scratch_dir root;
  for (const char* name : {"d0", "=1+1"}) prepare_directory(root / name, kind::complete);
  write_file(root / "list.txt", "d0\r\n\r\n=1+1\r\n");
  const tool_result batch = run_batch(root.path(), {"--from", "list.txt", "--summary", "-"});
  EXPECT_EQ(batch.exit_status, 0) << batch.standard_error;
  EXPECT_FALSE(fs::exists(root / "-"));
  EXPECT_FALSE(fs::exists(root / "d0\r"));
  const auto table = testing::read_csv(batch.standard_output);
  ASSERT_EQ(table.size(), 9U);
  EXPECT_EQ(table[0], summary_columns);
  EXPECT_EQ(table[1][0], "d0");
  EXPECT_EQ(table[1][1], "0");
  EXPECT_EQ(table[5][0], "'=1+1");
  EXPECT_TRUE(batch.standard_output.find("\n\"'=1+1\",0,") != std::string::npos);
  EXPECT_EQ(read_file(root / "=1+1/fort.91"), testing::standard_dump(0));
}

// Shares of one list from the list file, joined with --join: every
// directory run exactly once, in the list's order, also with more shares
// than directories.
TEST(Batch, ShardsOfAListCoverItOnceAndTheirSummariesJoin) {
  const scratch_dir root;
  std::string list;
  constexpr int directories = 5;
  for (int k = 0; k < directories; ++k) {
    const std::string name = "run " + std::to_string(k);
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list.txt", list);
  for (const int shares : {3, 7}) {
    SCOPED_TRACE(shares);
    for (int k = 0; k < shares; ++k) {
      const std::string summary = "summary_" + std::to_string(k) + ".csv";
      const tool_result result = run_batch(
          root.path(), {"--from", "list.txt", "--shard",
                        std::to_string(k) + "/" + std::to_string(shares), "--summary", summary});
      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    }
    std::vector<std::string> arguments = {"--join", "list.txt"};
    for (int k = 0; k < shares; ++k) arguments.push_back("summary_" + std::to_string(k) + ".csv");
    const tool_result joined = run_batch(root.path(), arguments);
    ASSERT_EQ(joined.exit_status, 0) << joined.standard_error;
    const auto table = testing::read_csv(joined.standard_output);
    ASSERT_EQ(table.size(), 1U + 4 * directories);
    EXPECT_EQ(table[0], summary_columns);
    for (std::size_t row = 1; row < table.size(); ++row) {
      EXPECT_EQ(table[row][0], "run " + std::to_string((row - 1) / 4)) << "in the list's order";
    }
    for (const auto& entry : fs::directory_iterator(root.path())) {
      if (entry.path().filename().string().starts_with("summary_")) fs::remove(entry.path());
    }
  }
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
    EXPECT_EQ(table[1 + 4 * k][1], k % 50 == 0 ? "0" : "2") << k;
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

// The summaries of a list's blocks joined: every directory once, in the
// list's order; a directory no summary holds, one held twice and a summary
// of another list each named, with status 1, and the joined summary still
// holds every directory of the list once.
TEST(Batch, JoinedSummariesHoldEveryDirectoryOnceOrSaySoWhy) {
  const scratch_dir root;
  std::string list;
  for (int k = 0; k < 5; ++k) {
    const std::string name = std::string("d").append(std::to_string(k));
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list", list);
  write_file(root / "other", "d0\nd1\n");
  std::vector<std::string> block_rows;  // of each block's summary, without its header
  for (int k = 0; k < 3; ++k) {
    const std::string summary = std::string("s").append(std::to_string(k)).append(".csv");
    ASSERT_EQ(run_batch(root.path(), {"--from", "list", "--block", "2:" + std::to_string(k),
                                      "--summary", summary})
                  .exit_status,
              0);
    const std::string text = read_file(root / summary);
    block_rows.push_back(text.substr(text.find('\n') + 1));
  }
  ASSERT_EQ(run_batch(root.path(), {"--from", "other", "--summary", "foreign.csv"}).exit_status, 0);
  // The second block again, without dumps: read otherwise than the others.
  ASSERT_EQ(run_batch(root.path(), {"--from", "list", "--block", "2:1", "--stats-only", "--summary",
                                    "stats-only.csv"})
                .exit_status,
            0);
  // s2's rows with an OSC sequence for their list: shown escaped, never raw.
  std::string hostile;
  for (std::string line : lines_of(read_file(root / "s2.csv"))) {
    const std::size_t list_cell = line.find(":sha256:");
    if (list_cell != std::string::npos) {
      const std::size_t start = line.rfind(',', list_cell) + 1;
      line.replace(start, line.find(',', list_cell) - start, "\x1b]0;owned\a");
    }
    hostile += line + '\n';
  }
  write_file(root / "hostile.csv", hostile);
  const std::string header = testing::read_file(root / "s0.csv")
                                 .substr(0, testing::read_file(root / "s0.csv").find('\n') + 1);
  const std::string whole = header + block_rows[0] + block_rows[1] + block_rows[2];
  const std::string last = "sohc_batch: --join: 5 directories from ";

  const struct {
    std::string name;
    std::vector<std::string> summaries;
    int status;
    std::vector<std::string> said;  // before the last line
    std::string counts;             // the last line after "from "
  } cases[] = {
      {"complete",
       {"s0.csv", "s1.csv", "s2.csv"},
       0,
       {},
       "3 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"in another order",
       {"s2.csv", "s0.csv", "s1.csv"},
       0,
       {},
       "3 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"a block missing",
       {"s0.csv", "s2.csv"},
       1,
       {"sohc_batch: --join: d2: in no summary", "sohc_batch: --join: d3: in no summary"},
       "2 summaries: 3 succeeded, 0 failed, 2 not run (2 in no summary)"},
      {"a block twice",
       {"s0.csv", "s1.csv", "s2.csv", "s1.csv"},
       1,
       {"sohc_batch: --join: \"s1.csv\" line 2: d2: held twice, the first kept",
        "sohc_batch: --join: \"s1.csv\" line 6: d3: held twice, the first kept"},
       "4 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"a summary of another list",
       {"s0.csv", "foreign.csv", "s1.csv", "s2.csv"},
       1,
       {"sohc_batch: --join: \"foreign.csv\" is a summary of another list (line 2: list " +
        testing::read_csv(read_file(root / "foreign.csv"))[1][21] +
        "; the list: " + testing::read_csv(read_file(root / "s0.csv"))[1][21] + "): left out"},
       "4 summaries: 5 succeeded, 0 failed, 0 not run (0 in no summary)"},
      {"a summary read otherwise",
       {"s0.csv", "stats-only.csv", "s2.csv"},
       1,
       {"sohc_batch: --join: \"stats-only.csv\" is a summary read otherwise (line 2: reading "
        "stats-only; the first summary's: as sohc_stats): left out",
        "sohc_batch: --join: d2: in no summary", "sohc_batch: --join: d3: in no summary"},
       "3 summaries: 3 succeeded, 0 failed, 2 not run (2 in no summary)"},
      {"a summary whose list is a terminal's control",
       {"s0.csv", "s1.csv", "hostile.csv"},
       1,
       {R"(sohc_batch: --join: "hostile.csv" is a summary of another list (line 2: list )"
        R"("\x1b]0;owned\x07"; the list: )" +
            testing::read_csv(read_file(root / "s0.csv"))[1][21] + "): left out",
        "sohc_batch: --join: d4: in no summary"},
       "3 summaries: 4 succeeded, 0 failed, 1 not run (1 in no summary)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--join", "list"};
    arguments.insert(arguments.end(), c.summaries.begin(), c.summaries.end());
    const tool_result joined = run_batch(root.path(), arguments);
    EXPECT_EQ(joined.exit_status, c.status);
    std::string said;
    for (const std::string& line : c.said) said += line + '\n';
    EXPECT_EQ(joined.standard_error, said + last + c.counts + '\n');
    // Every directory once, in the list's order: those no summary holds as
    // not run.
    const auto table = testing::read_csv(joined.standard_output);
    ASSERT_EQ(table.size(), 21U);
    for (std::size_t row = 1; row < table.size(); ++row) {
      const std::string directory = std::string("d").append(std::to_string((row - 1) / 4));
      EXPECT_EQ(table[row][0], directory);
      const bool missing = joined.standard_error.find("--join: " + directory + ": in no summary") !=
                           std::string::npos;
      EXPECT_EQ(table[row][1], missing ? "" : "0");
      EXPECT_EQ(table[row][2], missing ? "not run" : "");
    }
    if (joined.standard_error.find(": in no summary\n") == std::string::npos) {
      EXPECT_EQ(joined.standard_output, whole);
    }
  }

  // Into a file, as a summary is written; a summary that is not there is
  // a usage error.
  const tool_result to_file = run_batch(
      root.path(), {"--join", "list", "--summary", "joined.csv", "s0.csv", "s1.csv", "s2.csv"});
  EXPECT_EQ(to_file.exit_status, 0);
  EXPECT_EQ(to_file.standard_output, "");
  EXPECT_EQ(read_file(root / "joined.csv"), whole);
  const tool_result not_there = run_batch(root.path(), {"--join", "list", "s0.csv", "s9.csv"});
  EXPECT_EQ(not_there.exit_status, 2);
  EXPECT_EQ(not_there.standard_error,
            "sohc_batch: cannot join the summary \"s9.csv\": No such file or directory\n");
}

// Under a Slurm array the share comes from the task's variables; the list
// can come from standard input.
TEST(Batch, SlurmShardFollowsTheArrayTask) {
  const scratch_dir root;
  std::string list;
  for (int k = 0; k < 4; ++k) {
    const std::string name = std::string("d").append(std::to_string(k));
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list.txt", list);
  // Task 5 of an array 4-6: the second share of three, d1 only.
  const tool_result result =
      run_batch(root.path(), {"--from", "-", "--shard", "slurm", "--summary", summary_name}, [&] {
        const int list_in = open((root / "list.txt").c_str(), O_RDONLY);
        dup2(list_in, 0);
        setenv("SLURM_ARRAY_TASK_ID", "5", 1);
        setenv("SLURM_ARRAY_TASK_MIN", "4", 1);
        setenv("SLURM_ARRAY_TASK_COUNT", "3", 1);
      });
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const auto table = testing::read_csv(read_file(root / summary_name));
  ASSERT_EQ(table.size(), 5U);
  EXPECT_EQ(rows_of(table, "d1").size(), 4U);
  for (const char* untouched : {"d0", "d2", "d3"}) {
    EXPECT_FALSE(fs::exists(root / untouched / "fort.91")) << untouched;
  }
}

// What a pseudo-terminal shows: the bar redrawn in place with done/total,
// then the summary line in its place.
std::string run_under_terminal(const fs::path& where, const std::vector<std::string>& arguments) {
  testing::exec_arguments command(SOHC_BATCH_BINARY, arguments);
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 24;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    if (chdir(where.c_str()) != 0) _exit(127);
    execv(command.argv()[0], command.argv());
    _exit(127);
  }
  std::string shown;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once the child has gone
    shown.append(chunk, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  return shown;
}

// Each failed directory is named as it ends: on a terminal on a line of
// its own above the bar, elsewhere on a line before the final one. A name
// with control characters is shown quoted, with escapes.
TEST(Batch, NamesEachFailedDirectoryAboveTheBarOrBeforeTheFinalLine) {
  const scratch_dir root;
  const std::vector<std::string> directories = {"d0", "no dataset", "d2", "bell\a"};
  prepare_directory(root / "d0", kind::complete);
  prepare_directory(root / "no dataset", kind::no_dataset);
  prepare_directory(root / "d2", kind::complete);
  prepare_directory(root / "bell\a", kind::missing_variable);
  const std::string no_dataset_line =
      "sohc_batch: no dataset: status 3: ncopen: filename \"sohc_all.nc\": No such file or "
      "directory";
  const std::string bell_line = "sohc_batch: \"bell\\x07\": status 3: ncvarid: ncid ";

  std::vector<std::string> arguments = {"-j", "1"};
  arguments.insert(arguments.end(), directories.begin(), directories.end());
  const std::string shown = run_under_terminal(root.path(), arguments);
  EXPECT_NE(shown.find("\r\033[K["), std::string::npos) << shown;
  EXPECT_NE(shown.find("0/4  0 failed"), std::string::npos) << shown;
  // The bar gives way to the line, and is drawn again below it.
  const std::size_t failure = shown.find("\r\033[K" + no_dataset_line + "\r\n\r\033[K[");
  EXPECT_NE(failure, std::string::npos) << shown;
  EXPECT_LT(failure, shown.find(bell_line)) << "in the order the runs ended";
  const std::string last_line = "\r\033[Ksohc_batch: 4 directories: 2 succeeded, 2 failed, ";
  EXPECT_NE(shown.find(last_line), std::string::npos) << shown;

  const tool_result piped = run_batch(root.path(), arguments);
  EXPECT_EQ(piped.exit_status, 1);
  const auto lines = lines_before_the_last(piped.standard_error);
  ASSERT_EQ(lines.size(), 2U) << piped.standard_error;
  EXPECT_EQ(lines[0], no_dataset_line);
  EXPECT_TRUE(lines[1].starts_with(bell_line)) << lines[1];
  EXPECT_TRUE(summary_line(piped.standard_error)) << piped.standard_error;
}

// A name that would drive a terminal (this OSC sequence retitles it) is
// shown escaped wherever the batch shows it: in the line that names the
// failure, in the diagnostic that quotes the name, in the summary's cells.
TEST(Batch, ControlCharactersInNamesAndDiagnosticsAreShownEscaped) {
  const scratch_dir root;
  const std::string name = "\x1b]0;owned\a";
  const tool_result batch = run_batch(root.path(), {"--summary", summary_name, name});
  EXPECT_EQ(batch.exit_status, 1);
  const std::string shown_name = R"("\x1b]0;owned\x07")";
  const std::string diagnostic =
      R"("sohc_batch: cannot enter \"\x1b]0;owned\x07\": No such file or directory")";
  std::string failure = "sohc_batch: ";
  failure += shown_name + ": status 2: " + diagnostic;
  EXPECT_EQ(lines_before_the_last(batch.standard_error), std::vector<std::string>{failure});
  const std::string summary = read_file(root / summary_name);
  const auto rows = rows_of(testing::read_csv(summary), shown_name);
  ASSERT_EQ(rows.size(), 4U) << summary;
  EXPECT_EQ(rows[0][2], diagnostic);
  for (const std::string* text : {&batch.standard_error, &summary}) {
    EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char c) {
      return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == '\x7f');
    })) << *text;
  }
}

// Runs the batch in the background (its standard input `input`, or
// /dev/null), stops it with SIGTERM once `ready` says so, and says how it
// ended and what it wrote.
tool_result stopped_batch(const fs::path& where, const std::vector<std::string>& arguments,
                          const std::function<bool(pid_t)>& ready, int input = -1) {
  const scratch_dir captures;
  testing::exec_arguments command(SOHC_BATCH_BINARY, arguments);
  const pid_t child = fork();
  if (child == 0) {
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    const int out = open((captures / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((captures / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(where.c_str()) != 0) {
      _exit(127);
    }
    execv(command.argv()[0], command.argv());
    _exit(127);
  }
  for (int tries = 0; tries < 3000 && !ready(child); ++tries) usleep(10'000);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  tool_result result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.standard_output = read_file(captures / "out");
  result.standard_error = read_file(captures / "err");
  return result;
}

// The file a batch writes its summary into while it runs, beside the
// summary's name, if there is one.
std::optional<fs::path> file_beside(const fs::path& dir, const std::string& summary) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // "summary.csv.k3J9xQ2aBc7Z.partial"
    if (name.size() == summary.size() + 21 && name.starts_with(summary + ".") &&
        name.ends_with(".partial")) {
      return entry.path();
    }
  }
  return std::nullopt;
}

// Whether the batch has recorded the rows of its first `directories`
// directories in the file beside its summary.
bool summary_holds(const fs::path& dir, const std::string& summary, std::size_t directories) {
  const auto beside = file_beside(dir, summary);
  if (!beside) return false;
  const std::string text = read_file(*beside);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >=
         1 + 4 * directories;
}

// A summary goes to a regular file or a new name: a named pipe, a device
// (also through a link) or a directory in its place is refused with one
// line before anything runs, for --summary and --resume alike.
TEST(Batch, SummaryAndResumeTakeARegularFileOrANewName) {
  const struct {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string is;
  } targets[] = {
      {"named pipe", [](const fs::path& at) { mkfifo(at.c_str(), 0644); }, "a named pipe"},
      {"/dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "a device"},
      {"/dev/full", [](const fs::path& at) { fs::create_symlink("/dev/full", at); }, "a device"},
      {"directory", [](const fs::path& at) { fs::create_directory(at); }, "a directory"},
  };
  for (const auto& target : targets) {
    for (const bool resume : {false, true}) {
      SCOPED_TRACE(target.name + (resume ? " to resume from" : ""));
      const scratch_dir root;
      prepare_directory(root / "d", kind::complete);
      target.make(root / summary_name);
      std::vector<std::string> arguments = {"--summary", summary_name, "d"};
      if (resume) arguments.insert(arguments.begin(), "--resume");
      const tool_result batch = run_batch(root.path(), arguments);
      EXPECT_EQ(batch.exit_status, 2);
      std::string line = "sohc_batch: --summary: \"summary.csv\" is ";
      line += target.is + "; a summary goes to a regular file or a new name (usage: ";
      EXPECT_TRUE(batch.standard_error.starts_with(line)) << batch.standard_error;
      EXPECT_EQ(std::count(batch.standard_error.begin(), batch.standard_error.end(), '\n'), 1);
      EXPECT_FALSE(fs::exists(root / "d/fort.91")) << "a directory was run";
      EXPECT_FALSE(file_beside(root.path(), summary_name));
    }
  }
}

// Whether the process is the batch, waiting in a system call (for its
// list, here: nothing else of its start waits).
bool batch_waits(pid_t batch) {
  const std::string stat = read_file("/proc/" + std::to_string(batch) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  return stat.find("(sohc_batch)") != std::string::npos && name_end + 2 < stat.size() &&
         stat[name_end + 2] == 'S';
}

// SIGINT and SIGTERM end a batch from the moment it starts: one still
// waiting for its list on standard input ends at SIGTERM, having written
// nothing.
TEST(Batch, ASignalEndsABatchStillWaitingForItsList) {
  const scratch_dir root;
  int list[2];
  ASSERT_EQ(pipe(list), 0);
  const tool_result stopped =
      stopped_batch(root.path(), {"--from", "-", "--summary", summary_name}, batch_waits, list[0]);
  close(list[0]);
  close(list[1]);
  EXPECT_EQ(stopped.signal, SIGTERM);
  EXPECT_FALSE(fs::exists(root / summary_name));
  EXPECT_FALSE(file_beside(root.path(), summary_name));
}

// The file beside the summary is created new, under a name no one can
// guess: a link planted at the name it once had takes nothing. A summary
// that cannot be written leaves nothing beside it, and the summary of the
// batch before in its place.
TEST(Batch, NothingPlantedBesideTheSummaryTakesItsBytes) {
  const scratch_dir root;
  prepare_directory(root / "d0", kind::complete);
  write_file(root / "victim", "untouched\n");
  const fs::path planted = root / (std::string(summary_name) + ".partial");
  fs::create_symlink(root / "victim", planted);
  const tool_result batch = run_batch(root.path(), {"--summary", summary_name, "d0"});
  ASSERT_EQ(batch.exit_status, 0) << batch.standard_error;
  EXPECT_EQ(read_file(root / "victim"), "untouched\n");
  EXPECT_TRUE(fs::is_symlink(planted));
  const std::string summary = read_file(root / summary_name);
  EXPECT_EQ(testing::read_csv(summary).size(), 5U);
  EXPECT_FALSE(file_beside(root.path(), summary_name));

  const tool_result full = run_batch(root.path(), {"--summary", summary_name, "d0"}, [] {
    const rlimit small{100, 100};  // less than the header row
    setrlimit(RLIMIT_FSIZE, &small);
  });
  EXPECT_EQ(full.exit_status, 2);
  EXPECT_EQ(full.standard_error, "sohc_batch: cannot write \"summary.csv\": File too large\n");
  EXPECT_FALSE(file_beside(root.path(), summary_name));
  EXPECT_EQ(read_file(root / summary_name), summary);
}

// The same time on every dataset, so that two trees give the same stamps.
void stamp_alike(const fs::path& dataset) {
  fs::last_write_time(dataset, fs::file_time_type(std::chrono::seconds(1'700'000'000)));
}

// A batch stopped by SIGTERM ends its runs under way, keeps every directory
// that ended in its summary and exits with 143; resumed, it runs only the
// rest (and a directory whose dataset changed since), and its summary is
// that of one batch that was never stopped.
TEST(Batch, AStoppedBatchResumesWhereItStopped) {
  const std::vector<std::string> directories = {"d0", "d1", "d2", "d3", "d4"};
  const scratch_dir root;
  const scratch_dir reference;
  for (const std::string& name : directories) {
    prepare_directory(root / name, name == "d3" ? kind::named_pipe : kind::complete);
    prepare_directory(reference / name, kind::complete);
    stamp_alike(reference / name / "sohc_all.nc");
    if (name != "d3") stamp_alike(root / name / "sohc_all.nc");
  }
  std::vector<std::string> arguments = {"-j", "1", "--summary", summary_name};
  arguments.insert(arguments.end(), directories.begin(), directories.end());
  // d3 hangs (a named pipe), so the batch is stopped there, once it has
  // recorded d0 to d2 (one worker runs them in order).
  const tool_result stopped = stopped_batch(
      root.path(), arguments, [&](pid_t) { return summary_holds(root.path(), summary_name, 3); });
  EXPECT_EQ(stopped.exit_status, 143);
  // Every directory accounted for: d3 (under way) and d4 (never begun) are
  // not run, and the last line names them.
  const auto first = testing::read_csv(read_file(root / summary_name));
  ASSERT_EQ(first.size(), 1 + 5 * 4U);
  for (std::size_t row = 1; row < first.size(); ++row) {
    const bool run = row <= 3 * 4;
    EXPECT_EQ(first[row][0], directories[(row - 1) / 4]);
    EXPECT_EQ(first[row][1], run ? "0" : "") << row;
    EXPECT_EQ(first[row][2], run ? "" : "not run") << row;
    EXPECT_EQ(first[row][first_statistic].empty(), !run) << row;
  }
  EXPECT_FALSE(file_beside(root.path(), summary_name));
  EXPECT_TRUE(stopped.standard_error.starts_with(
      "sohc_batch: interrupted by SIGTERM: 5 directories: 3 succeeded, 0 failed, 2 not run "
      "(d3, d4), "))
      << stopped.standard_error;

  // Now d3 holds a dataset, and d1's dataset has changed since its run.
  fs::remove(root / "d3/sohc_all.nc");
  fs::copy_file(reference / "d3/sohc_all.nc", root / "d3/sohc_all.nc");
  stamp_alike(root / "d3/sohc_all.nc");
  for (const scratch_dir* tree : {&root, &reference}) {
    fs::last_write_time(*tree / "d1/sohc_all.nc",
                        fs::file_time_type(std::chrono::seconds(1'700'000'100)));
  }
  const auto kept_time = fs::last_write_time(root / "d0/fort.91");
  const auto changed_time = fs::last_write_time(root / "d1/fort.91");
  usleep(20'000);
  arguments.insert(arguments.begin(), "--resume");
  const tool_result resumed = run_batch(root.path(), arguments);
  EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
  EXPECT_NE(resumed.standard_error.find("5 directories: 2 done before, 3 succeeded"),
            std::string::npos)
      << resumed.standard_error;
  EXPECT_EQ(fs::last_write_time(root / "d0/fort.91"), kept_time) << "kept, not run again";
  EXPECT_NE(fs::last_write_time(root / "d1/fort.91"), changed_time) << "its dataset changed";

  arguments.erase(arguments.begin());
  ASSERT_EQ(run_batch(reference.path(), arguments).exit_status, 0);
  EXPECT_EQ(read_file(root / summary_name), read_file(reference / summary_name));
  for (const std::string& name : directories) {
    SCOPED_TRACE(name);
    EXPECT_EQ(contents(root / name), contents(reference / name));
  }
}

// A summary edited to hold formula cells or numbers the batch does not
// write is never copied: resumed, the batch runs those directories again,
// says so, and writes their rows anew; the untouched directory is kept.
TEST(Batch, ResumeRunsAgainRowsThatAreNotAsTheBatchWritesThem) {
  const scratch_dir root;
  const std::vector<std::string> directories = {"d0", "d1", "d2", "d3"};
  std::vector<std::string> arguments = {"-j", "1", "--summary", summary_name};
  for (const std::string& name : directories) {
    prepare_directory(root / name, kind::complete);
    arguments.push_back(name);
  }
  ASSERT_EQ(run_batch(root.path(), arguments).exit_status, 0);
  const std::string written = read_file(root / summary_name);
  auto lines = lines_of(written);
  ASSERT_EQ(lines.size(), 17U);
  // d0's first row (line 2): a formula as its diagnostic.
  auto cells = cells_of(lines[1]);
  cells[2] = R"csv("=HYPERLINK(""http://x"",""y"")")csv";
  lines[1] = line_of(cells);
  // d1's row of sst (line 7): a mean that is no number.
  cells = cells_of(lines[6]);
  cells[7] = "abc";
  lines[6] = line_of(cells);
  // d2's row of omld (line 13): a formula in its notes.
  cells = cells_of(lines[12]);
  cells[20] = "@SUM(A1)";
  lines[12] = line_of(cells);
  std::string edited;
  for (const std::string& line : lines) edited += line + '\n';
  write_file(root / summary_name, edited);
  for (const std::string& name : directories) {
    fs::last_write_time(root / name / "fort.91",
                        fs::file_time_type(std::chrono::seconds(946'684'800)));
  }

  arguments.insert(arguments.begin(), "--resume");
  const tool_result resumed = run_batch(root.path(), arguments);
  EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
  const std::string again =
      ": run again: the summary's rows are not as the batch writes them: line ";
  const std::vector<std::string> said = {
      "sohc_batch: d0" + again + "2: diagnostic: not printable text marked as the batch marks it",
      "sohc_batch: d1" + again + "7: mean: not a number as the batch writes it",
      "sohc_batch: d2" + again + "13: notes: not printable text marked as the batch marks it",
  };
  EXPECT_EQ(lines_before_the_last(resumed.standard_error), said);
  EXPECT_NE(resumed.standard_error.find("4 directories: 1 done before, 3 succeeded"),
            std::string::npos);
  for (const std::string& name : directories) {
    const bool kept = fs::last_write_time(root / name / "fort.91") ==
                      fs::file_time_type(std::chrono::seconds(946'684'800));
    EXPECT_EQ(kept, name == "d3") << name;
  }
  // Rows written anew, of the same datasets: the summary as first written.
  EXPECT_EQ(read_file(root / summary_name), written);
}

// What sha256sum prints for a file: its digest.
std::string digest_of(const fs::path& file) {
  const tool_result sum =
      testing::run_program("/usr/bin/sha256sum", file.parent_path(), {file.filename().string()});
  return sum.standard_output.substr(0, 64);
}

// A summary records its list (its length and digest) and the part of it a
// batch took, and how it read and what it wrote. Resumed with the same
// list, block and options, the batch goes on; with another part of it,
// another list, the list edited, or read or written otherwise (decoded,
// another record or region, without dumps, with figures), it refuses with
// one line naming both, before anything runs, and leaves the summary as it
// was.
TEST(Batch, ResumeRefusesASummaryOfAnotherListShareOrReading) {
  const scratch_dir root;
  std::string list;
  for (int k = 0; k < 6; ++k) {
    const std::string name = std::string("d").append(std::to_string(k));
    prepare_directory(root / name, kind::complete);
    list += name + "\n";
  }
  write_file(root / "list", list);
  write_file(root / "shorter", list.substr(0, list.size() - 3));
  write_file(root / "edited", "d0\nd1\nd2\nd3\nd4\nd6\n");
  const std::vector<std::string> first = {"--from", "list",      "--block",
                                          "3:0",    "--summary", summary_name};
  ASSERT_EQ(run_batch(root.path(), first).exit_status, 0);
  const std::string written = read_file(root / summary_name);
  const auto table = testing::read_csv(written);
  ASSERT_EQ(table.size(), 13U);
  const std::string fingerprint = "6:sha256:" + digest_of(root / "list");
  for (std::size_t row = 1; row < table.size(); ++row) {
    EXPECT_EQ(table[row][21], fingerprint);
    EXPECT_EQ(table[row][22], "block 3:0");
  }

  const std::string as_stats = ", reading as sohc_stats";
  const struct {
    std::string name;
    std::string list;
    std::vector<std::string> share;  // and the options of reading and writing
    std::string this_batch;          // empty: resumed
  } cases[] = {
      {"the same list and block", "list", {"--block", "3:0"}, ""},
      {"another block",
       "list",
       {"--block", "3:1"},
       "list " + fingerprint + ", block 3:1" + as_stats},
      {"another block size",
       "list",
       {"--block", "2:0"},
       "list " + fingerprint + ", block 2:0" + as_stats},
      {"a shard", "list", {"--shard", "0/2"}, "list " + fingerprint + ", shard 0/2" + as_stats},
      {"the whole list", "list", {}, "list " + fingerprint + ", all" + as_stats},
      {"a shorter list",
       "shorter",
       {"--block", "3:0"},
       "list 5:sha256:" + digest_of(root / "shorter") + ", block 3:0" + as_stats},
      {"the list edited",
       "edited",
       {"--block", "3:0"},
       "list 6:sha256:" + digest_of(root / "edited") + ", block 3:0" + as_stats},
      // Read or written otherwise, its directories would pass off other
      // numbers, or files not written, as this batch's.
      {"decoded",
       "list",
       {"--block", "3:0", "--cf"},
       "list " + fingerprint + ", block 3:0, reading cf"},
      {"another record and region, without dumps",
       "list",
       {"--block", "3:0", "--record", "0", "--region", "-30:30,30:190.5", "--stats-only"},
       "list " + fingerprint + ", block 3:0, reading region -30:30,30:190.5 stats-only"},
      {"with figures",
       "list",
       {"--block", "3:0", "--quicklook"},
       "list " + fingerprint + ", block 3:0, reading quicklook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"d0", "d2"}) {
      fs::last_write_time(root / name / "fort.91",
                          fs::file_time_type(std::chrono::seconds(946'684'800)));
    }
    std::vector<std::string> arguments = {"--resume", "--summary", summary_name, "--from", c.list};
    arguments.insert(arguments.end(), c.share.begin(), c.share.end());
    const tool_result resumed = run_batch(root.path(), arguments);
    EXPECT_EQ(read_file(root / summary_name), written);
    for (const char* name : {"d0", "d2"}) {
      EXPECT_EQ(fs::last_write_time(root / name / "fort.91"),
                fs::file_time_type(std::chrono::seconds(946'684'800)))
          << name << " was run";
    }
    EXPECT_FALSE(fs::exists(root / "d3/fort.91"));
    if (c.this_batch.empty()) {
      EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
      EXPECT_NE(resumed.standard_error.find("3 directories: 3 done before, 0 succeeded"),
                std::string::npos)
          << resumed.standard_error;
      continue;
    }
    EXPECT_EQ(resumed.exit_status, 2);
    std::string line = "sohc_batch: cannot resume from the summary \"summary.csv\": it is of ";
    line += "another list, share or reading (line 2: list " + fingerprint + ", block 3:0" +
            as_stats + "; this batch: ";
    line += c.this_batch + ")\n";
    EXPECT_EQ(resumed.standard_error, line);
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
    return rows[field][10] + ',' + rows[field][11] + ',' + rows[field][12];
  };
  EXPECT_EQ(described(0), "netCDF-4,3,245x650");
  EXPECT_EQ(described(1), "netCDF-4,1,241x641");
  EXPECT_EQ(described(3), "netCDF-4,,241x641");
  EXPECT_EQ(rows[0][13], std::to_string(fs::file_size(root / "d/sohc_all.nc")));
}

}  // namespace
}  // namespace sohc
