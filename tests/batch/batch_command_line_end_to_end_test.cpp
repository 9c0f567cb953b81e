// sohc_batch's command line and what it shows: usage errors, help and
// version, lists hostile or written on another system, and every name and
// diagnostic shown escaped, on a terminal above the bar or elsewhere before
// the final line.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_test_support.hpp"
#include "csv_reading.hpp"
#include "scratch_dir.hpp"
#include "standard_outputs.hpp"
#include "tool_run.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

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
    EXPECT_NE(result.standard_error.find(" (see sohc_batch --help)\n"), std::string::npos);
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
  const std::string usage = " (see sohc_batch --help)";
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

// A directory named twice would run twice at once, each run writing the
// same files: a list that names one directory twice, however it names it
// (./x, x/, a link), is refused with the first two places before anything
// runs, whatever part of the list the batch takes, also when it resumes or
// joins; the summary stays as it was.
TEST(Batch, ADirectoryNamedTwiceIsRefusedBeforeAnythingRuns) {
  const scratch_dir root;
  prepare_directory(root / "run01", kind::complete);
  prepare_directory(root / "run02", kind::complete);
  fs::create_symlink("run01", root / "alias");
  write_file(root / "list", "run02\n\n./run01\n");
  write_file(root / "twice", "run01\nalias/\n");
  write_file(root / summary_name, "left as it was\n");
  const std::string usage = ": a batch runs each directory once (see sohc_batch --help)\n";
  const std::string joined = ": a batch runs each directory once\n";
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {"four names of one directory",
       {"-j", "4", "run01", "run01", "./run01", "run01/"},
       R"(sohc_batch: entry 1 ("run01") and entry 2 ("run01") name the same directory)" + usage},
      {"through ./ and a slash",
       {"-j", "4", "run01", "run02", "./run01", "run01/"},
       R"(sohc_batch: entry 1 ("run01") and entry 3 ("./run01") name the same directory)" + usage},
      {"through a link",
       {"alias", "run02", "run01/"},
       R"(sohc_batch: entry 1 ("alias") and entry 3 ("run01/") name the same directory)" + usage},
      {"on the command line and in the list",
       {"run01", "--from", "list"},
       R"(sohc_batch: entry 1 ("run01") and entry 3 ("./run01") name the same directory)" + usage},
      {"in two shards",
       {"--shard", "0/2", "run01", "./run01"},
       R"(sohc_batch: entry 1 ("run01") and entry 2 ("./run01") name the same directory)" + usage},
      {"in two blocks",
       {"--block", "1:1", "run01", "./run01"},
       R"(sohc_batch: entry 1 ("run01") and entry 2 ("./run01") name the same directory)" + usage},
      {"resumed",
       {"--resume", "--summary", summary_name, "run02", "run01", "alias"},
       R"(sohc_batch: entry 2 ("run01") and entry 3 ("alias") name the same directory)" + usage},
      {"joined",
       {"--join", "twice", "--summary", "joined.csv", summary_name},
       R"(sohc_batch: entry 1 ("run01") and entry 2 ("alias/") name the same directory)" + joined},
      {"not there, named twice",
       {"gone", "run01", "gone"},
       R"(sohc_batch: entry 1 ("gone") and entry 3 ("gone") name the same directory)" + usage},
  };
  const auto before = contents(root.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tool_result batch = run_batch(root.path(), c.arguments);
    EXPECT_EQ(batch.exit_status, 2);
    EXPECT_EQ(batch.standard_error, c.line);
    EXPECT_EQ(batch.standard_output, "");
    EXPECT_EQ(contents(root.path()), before);
  }
  // Two names that cannot be known to reach one directory are two entries.
  const tool_result apart = run_batch(root.path(), {"gone", "./gone"});
  EXPECT_EQ(apart.exit_status, 1);
  const auto counts = summary_line(apart.standard_error);
  ASSERT_TRUE(counts) << apart.standard_error;
  EXPECT_EQ(counts->directories, 2);
  EXPECT_EQ(counts->failed, 2);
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
  EXPECT_EQ(table[0], summary_header_names);
  EXPECT_EQ(table[1][0], "d0");
  EXPECT_EQ(table[1][1], "0");
  EXPECT_EQ(table[5][directory_column], "'=1+1");
  EXPECT_TRUE(batch.standard_output.find("\n\"'=1+1\",0,") != std::string::npos);
  EXPECT_EQ(read_file(root / "=1+1/fort.91"), testing::standard_dump(0));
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
  EXPECT_EQ(rows[0][diagnostic_column], diagnostic);
  for (const std::string* text : {&batch.standard_error, &summary}) {
    EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char c) {
      return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == '\x7f');
    })) << *text;
  }
}

}  // namespace
}  // namespace sohc
