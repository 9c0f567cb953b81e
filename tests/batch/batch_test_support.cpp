/*
 * Helpers for tests that run the batch binary as a separate process. A test lays out run
 * directories with a chosen defect, starts the batch, either to its end or until a signal stops
 * it, and then compares its status, its output and the files left behind. The text helpers cut up
 * what the batch printed or wrote, so that assertions can look at single rows, lines and counts.
 * No state is kept here between calls: all of it is in the directory the caller passes and in the
 * result returned.
 */
#include "batch_test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "byte_patch.hpp"
#include "netcdf_fixture.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::tool_result;
using testing::write_file;

// Far below what a list read without bound takes, far above what a batch
// and a worker drawing figures need. (The sanitizers' runtime reserves more
// address space than any such limit: there the limit is left out.)
constexpr rlim_t bounded_address_space = rlim_t{320} << 20;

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
  // Directory iteration has no set order; sorting makes front() the same case on every machine.
  std::sort(cases.begin(), cases.end());
  return testing::apply_byte_patch(read_file(sample), read_file(cases.front()));
}

}  // namespace

tool_result run_batch(const fs::path& where, const std::vector<std::string>& arguments,
                      const std::function<void()>& prepare) {
  return testing::run_program(SOHC_BATCH_BINARY, where, arguments, prepare);
}

// Binds the calling process and whatever it then executes. Soft and hard limit are equal, so an
// unprivileged process cannot raise it again.
void limit_address_space() {
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit limit{bounded_address_space, bounded_address_space};
  setrlimit(RLIMIT_AS, &limit);
#endif
}

void prepare_directory(const fs::path& dir, kind what) {
  // Returns before anything is created, whereas no_dataset still gets its directory and "data".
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
      // Opening a pipe for reading waits for a writer, and none comes, so a run here lasts until
      // something stops it.
      ASSERT_EQ(mkfifo((dir / "sohc_all.nc").c_str(), 0644), 0);
      break;
    case kind::all_points_missing:
      for (auto& variable : variables) variable.value = [](std::size_t) { return -999.0; };
      testing::write_dataset(dir / "sohc_all.nc", variables);
      break;
    case kind::first_dump_unwritable:
    case kind::last_dump_unwritable:
      testing::write_dataset(dir / "sohc_all.nc", variables);
      // A directory under the dump's name makes opening it for writing fail even for a superuser,
      // whom file permissions would not stop.
      fs::create_directory(dir / (what == kind::first_dump_unwritable ? "fort.91" : "fort.94"));
      break;
    case kind::no_dataset:
    case kind::not_there:
      break;
  }
}

// Maps each relative path to its bytes, so comparing two maps shows added, removed and changed
// files. A missing directory gives the same empty map as an empty one.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> found;
  if (!fs::exists(dir)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Pipes must be told apart before the last branch: reading one without a writer would block
    // the test.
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

std::vector<testing::csv_row> rows_of(const std::vector<testing::csv_row>& table,
                                      const std::string& directory) {
  std::vector<testing::csv_row> rows;
  for (const auto& row : table) {
    if (row.at(0) == directory) rows.push_back(row);
  }
  return rows;
}

// A newline counts only if text follows it, so "a\nb\nc\n" gives "a" and "b", and a single line
// gives nothing.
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

// Keeps the last line and empty ones: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::optional<summary_counts> summary_line(const std::string& whole) {
  // The search starts before the final character, so that the newline ending the last line is not
  // taken for the one before it.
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
  // The five conversions alone would accept trailing text or a missing newline, as whitespace in a
  // scanf format also matches nothing. Hence the length set by %n must cover the whole line, and
  // its only newline must be the last character.
  if (matched != 5 || noun != expected_noun || static_cast<std::size_t>(length) != text.size() ||
      text[text.size() - 1] != '\n' || text.find('\n') != text.size() - 1) {
    return std::nullopt;
  }
  return counts;
}

tool_result stopped_batch(const fs::path& where, const std::vector<std::string>& arguments,
                          const std::function<bool(pid_t)>& ready, int input, int stop) {
  const scratch_dir captures;
  testing::exec_arguments command(SOHC_BATCH_BINARY, arguments);
  const pid_t child = fork();
  if (child == 0) {
    // Without an input descriptor the batch reads an empty standard input. A descriptor passed in
    // stays open in the parent, for the caller to close.
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    const int out = open((captures / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((captures / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(where.c_str()) != 0) {
      // _exit keeps the forked copy from running the test program's exit handlers and flushing its
      // buffers a second time.
      _exit(127);
    }
    execv(command.argv()[0], command.argv());
    _exit(127);
  }
  // Polls every 10 ms, for some 30 s at most, and the signal is sent even if ready never held. As
  // ready may be called many times, and before the exec, it must bear both.
  for (int tries = 0; tries < 3000 && !ready(child); ++tries) usleep(10'000);
  // A batch that has already ended is not yet reaped, so its process id is still its own and
  // waitpid reports its own end.
  kill(child, stop);
  int status = 0;
  waitpid(child, &status, 0);
  tool_result result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.standard_output = read_file(captures / "out");
  result.standard_error = read_file(captures / "err");
  return result;
}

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

}  // namespace sohc
