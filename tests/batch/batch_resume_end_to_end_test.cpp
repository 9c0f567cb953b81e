// Where a batch writes its summary and how it resumes from one: a regular
// file or a new name, nothing planted beside it taken, a stopped batch
// resumed where it stopped, rows not as the batch writes them run again,
// and a summary of another list, share or reading refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "csv_reading.hpp"
#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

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
      line +=
          target.is + "; a summary goes to a regular file or a new name (see sohc_batch --help)";
      EXPECT_TRUE(batch.standard_error.starts_with(line)) << batch.standard_error;
      EXPECT_EQ(std::count(batch.standard_error.begin(), batch.standard_error.end(), '\n'), 1);
      EXPECT_FALSE(fs::exists(root / "d/fort.91")) << "a directory was run";
      EXPECT_FALSE(file_beside(root.path(), summary_name));
    }
  }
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

// Whether the batch has recorded the rows of its first `directories`
// directories in the file beside its summary.
bool summary_holds(const fs::path& dir, const std::string& summary, std::size_t directories) {
  const auto beside = file_beside(dir, summary);
  if (!beside) return false;
  const std::string text = read_file(*beside);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >=
         1 + 4 * directories;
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
    EXPECT_EQ(first[row][directory_column], directories[(row - 1) / 4]);
    EXPECT_EQ(first[row][status_column], run ? "0" : "") << row;
    EXPECT_EQ(first[row][diagnostic_column], run ? "" : "not run") << row;
    EXPECT_EQ(first[row][valid_points_column].empty(), !run) << row;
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
  // The same but for the stamps, which name each tree's own files.
  const auto without_stamps = [](const fs::path& summary) {
    auto table = testing::read_csv(read_file(summary));
    for (auto& row : table) row.at(stamps_column).clear();
    return table;
  };
  EXPECT_EQ(without_stamps(root / summary_name), without_stamps(reference / summary_name));
  for (const std::string& name : directories) {
    SCOPED_TRACE(name);
    EXPECT_EQ(contents(root / name), contents(reference / name));
  }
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

// Resumed, a batch keeps a directory's rows only where every file its run
// read is still the file it read, unchanged: a file named by --variable
// replaced by another of the same length and time, or a dataset whose
// values were written again in place with its time of change put back (as
// cp -p and rsync -a leave them), is run again, and the summary holds the
// new statistics.
TEST(Batch, ResumeRunsAgainWhatChangedSinceItsRunWhateverItsTimesSay) {
  const auto write_values = [](const fs::path& path, float offset) {
    auto variables = testing::standard_variables();
    for (auto& variable : variables) {
      variable.value = [offset, field = variable.name](std::size_t point) {
        const int k = static_cast<int>(
            std::find(testing::field_names.begin(), testing::field_names.end(), field) -
            testing::field_names.begin());
        return static_cast<double>(testing::pattern_value(k, point) + offset);
      };
    }
    testing::write_dataset(path, variables);
  };
  struct change_case {
    const char* name;
    std::vector<std::string> options;
    const char* changed;  // the file changed, in the directory
  };
  const change_case cases[] = {
      {"a file named by --variable replaced", {"--variable", "sst=tos.nc:sst"}, "tos.nc"},
      {"the dataset written again in place", {}, "sohc_all.nc"},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir root;
    prepare_directory(root / "d", kind::complete);
    write_values(root / "d/tos.nc", 0.0F);
    std::vector<std::string> arguments = {"-j", "1", "--summary", summary_name};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("d");
    ASSERT_EQ(run_batch(root.path(), arguments).exit_status, 0);
    const std::string before = read_file(root / summary_name);
    // Other values, the same length and the same time of change.
    const fs::path changed = root / "d" / c.changed;
    const auto time = fs::last_write_time(changed);
    const auto bytes = fs::file_size(changed);
    write_values(root / "d/other.nc", 1.0F);
    if (std::string(c.changed) == "tos.nc") {
      fs::rename(root / "d/other.nc", changed);
    } else {
      write_file(changed, read_file(root / "d/other.nc"));  // the same inode, written again
      fs::remove(root / "d/other.nc");
    }
    fs::last_write_time(changed, time);
    ASSERT_EQ(fs::file_size(changed), bytes);
    arguments.insert(arguments.begin(), "--resume");
    const tool_result resumed = run_batch(root.path(), arguments);
    EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
    EXPECT_NE(resumed.standard_error.find("1 directory: 1 succeeded"), std::string::npos)
        << resumed.standard_error;
    EXPECT_NE(read_file(root / summary_name), before) << "the old statistics were kept";
  }
}

// A network file system numbers its mount anew on each node: a task
// resumed on another node sees its files under another device number, and
// keeps what it ran where the files are otherwise as its run read them.
TEST(Batch, ResumeOnAnotherNodeKeepsWhatItRan) {
  const scratch_dir root;
  prepare_directory(root / "d", kind::complete);
  ASSERT_EQ(run_batch(root.path(), {"-j", "1", "--summary", summary_name, "d"}).exit_status, 0);
  // The stamps as another node's mount gives them: "device:inode:...".
  std::string moved;
  for (const std::string& line : lines_of(read_file(root / summary_name))) {
    std::vector<std::string> cells = cells_of(line);
    std::string& stamps = cells.at(stamps_column);
    if (stamps.find(':') != std::string::npos) stamps = "12345" + stamps.substr(stamps.find(':'));
    moved += line_of(cells) + '\n';
  }
  write_file(root / summary_name, moved);
  const tool_result resumed =
      run_batch(root.path(), {"-j", "1", "--resume", "--summary", summary_name, "d"});
  EXPECT_EQ(resumed.exit_status, 0) << resumed.standard_error;
  EXPECT_NE(resumed.standard_error.find("1 done before"), std::string::npos)
      << resumed.standard_error;
  EXPECT_EQ(read_file(root / summary_name), moved);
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
  cells[diagnostic_column] = R"csv("=HYPERLINK(""http://x"",""y"")")csv";
  lines[1] = line_of(cells);
  // d1's row of sst (line 7): a mean that is no number.
  cells = cells_of(lines[6]);
  cells[mean_column] = "abc";
  lines[6] = line_of(cells);
  // d2's row of omld (line 13): a formula in its notes.
  cells = cells_of(lines[12]);
  cells[notes_column] = "@SUM(A1)";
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
// list, block and options (--cf, the default, as without it), the batch
// goes on; with another part of it, another list, the list edited, or read
// or written otherwise (as stored, another record or region, without
// dumps, with figures), it refuses with one line naming both, before
// anything runs, and leaves the summary as it was.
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
    EXPECT_EQ(table[row][list_column], fingerprint);
    EXPECT_EQ(table[row][share_column], "block 3:0");
  }

  const std::string as_stats = ", reading decoded";
  const struct {
    std::string name;
    std::string list;
    std::vector<std::string> share;  // and the options of reading and writing
    std::string this_batch;          // empty: resumed
    std::string what_resumes = {};   // after the line's parentheses
  } cases[] = {
      {"the same list and block", "list", {"--block", "3:0"}, ""},
      {"the same, with --cf", "list", {"--block", "3:0", "--cf"}, ""},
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
      {"as stored",
       "list",
       {"--block", "3:0", "--as-stored"},
       "list " + fingerprint + ", block 3:0, reading as sohc_stats",
       ": its values were decoded, as the batch reads them without --as-stored"},
      {"another record and region, without dumps",
       "list",
       {"--block", "3:0", "--record", "0", "--region", "-30:30,30:190.5", "--stats-only"},
       "list " + fingerprint + ", block 3:0, reading decoded region -30:30,30:190.5 stats-only"},
      {"with figures",
       "list",
       {"--block", "3:0", "--quicklook"},
       "list " + fingerprint + ", block 3:0, reading decoded quicklook"},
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
    line += c.this_batch + ")" + c.what_resumes + "\n";
    EXPECT_EQ(resumed.standard_error, line);
  }
}

}  // namespace
}  // namespace sohc
