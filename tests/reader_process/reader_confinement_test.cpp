// A child confined like a run's reader: every call that could change a
// file, start a program, map new code, reach the network, signal another
// process or write anywhere but its reports fails or ends the child
// without running; no file but its dataset can be opened, and a dataset's
// name that leads to a directory or a device opens nothing beneath or
// behind it; while reading a dataset of every format still works.
#include "reader_process/reader_confinement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset_access.hpp"
#include "netcdf_fixture.hpp"
#include "reader_process/filter_plugins.hpp"
#include "reader_protocol/reader_protocol.hpp"
#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;
using testing::file_format;
using testing::scratch_dir;

constexpr int not_confined = 99;
constexpr int not_filtered = 98;
constexpr int threw = 97;
constexpr int call_ran = 42;

// Outside the allowlist, a call that cannot fail otherwise fails.
bool seccomp_filter_in_force() {
  return ::syscall(SYS_getppid) == -1 && errno == EPERM;
}

bool kernel_has_landlock() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
}

// Runs `body` in a child confined as a run's reader confines itself, its
// one file `dataset`, and says how the child ended: its exit status, or
// 128 + the signal that ended it.
int run_confined(const std::function<int()>& body, const fs::path& dataset = "sohc_all.nc") {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    // Its reports go where a run's reader sends them.
    if (dup2(ends[1], run_report_descriptor) != run_report_descriptor) _exit(not_confined);
    nc_initialize();
    if (!load_filter_plugins().refusal.empty()) _exit(not_confined);
    const call_filter filter = call_filter::for_runs();
    const std::string file = dataset.string();
    const std::array<std::string_view, 1> files = {file};
    if (confine_reader_program(filter) ||
        confine_run({.limits = reader_bounds, .files = files, .filter = &filter})) {
      _exit(not_confined);
    }
    if (!seccomp_filter_in_force()) _exit(not_filtered);
    // Nothing of the test's process may unwind here.
    try {
      _exit(body());
    } catch (...) {
      _exit(threw);
    }
  }
  close(ends[0]);
  close(ends[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A call that must not run: 0 when it failed, call_ran when it succeeded.
int refused(bool succeeded) {
  return succeeded ? call_ran : 0;
}

struct forbidden_case {
  const char* name;
  std::function<int(const fs::path& dir)> attempt;
};

const forbidden_case forbidden_cases[] = {
    {"create a file",
     [](const fs::path& dir) {
       return refused(open((dir / "new").c_str(), O_WRONLY | O_CREAT, 0644) >= 0);
     }},
    {"open a file for writing",
     [](const fs::path& dir) {
       return refused(open((dir / "existing").c_str(), O_WRONLY | O_TRUNC) >= 0);
     }},
    {"open a file for reading and writing",
     [](const fs::path& dir) { return refused(open((dir / "existing").c_str(), O_RDWR) >= 0); }},
    {"append to a file",
     [](const fs::path& dir) {
       return refused(open((dir / "existing").c_str(), O_RDONLY | O_APPEND) >= 0);
     }},
    {"delete a file",
     [](const fs::path& dir) { return refused(unlink((dir / "existing").c_str()) == 0); }},
    {"rename a file",
     [](const fs::path& dir) {
       return refused(rename((dir / "existing").c_str(), (dir / "renamed").c_str()) == 0);
     }},
    {"execute a program",
     [](const fs::path&) {
       // Had it run, the child would end with the shell's status, call_ran.
       execl("/bin/sh", "sh", "-c", "exit 42", static_cast<char*>(nullptr));
       return 0;  // still here: the program never ran
     }},
    {"start a process", [](const fs::path&) { return refused(fork() >= 0); }},
    {"open a socket",
     [](const fs::path&) { return refused(socket(AF_INET, SOCK_STREAM, 0) >= 0); }},
    {"signal another process", [](const fs::path&) { return refused(kill(getppid(), 0) == 0); }},
    {"write to standard error", [](const fs::path&) { return refused(write(2, "x\n", 2) == 2); }},
    {"raise the file-size limit",
     [](const fs::path&) {
       const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
       return refused(setrlimit(RLIMIT_FSIZE, &unlimited) == 0);
     }},
    {"raise the CPU-time limit",
     [](const fs::path&) {
       const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
       return refused(setrlimit(RLIMIT_CPU, &unlimited) == 0);
     }},
    {"make a pipe signal a process (F_SETOWN, F_SETSIG, O_ASYNC)",
     [](const fs::path&) {
       int ends[2];
       if (pipe(ends) != 0) return 0;
       const bool owner = fcntl(ends[0], F_SETOWN, getppid()) == 0;
       const bool signal = fcntl(ends[0], F_SETSIG, SIGKILL) == 0;
       const bool async = fcntl(ends[0], F_SETFL, O_ASYNC | O_NONBLOCK) == 0;
       return refused(owner || signal || async);
     }},
    {"duplicate standard error onto a free descriptor (F_DUPFD)",
     [](const fs::path&) {
       close(3);
       return refused(fcntl(2, F_DUPFD, 3) >= 0 || dup(2) >= 0 || dup2(2, 3) >= 0);
     }},
    {"map executable memory",
     [](const fs::path&) {
       void* code = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       void* data = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       const bool made_executable =
           data != MAP_FAILED && mprotect(data, 4096, PROT_READ | PROT_EXEC) == 0;
       return refused(code != MAP_FAILED || made_executable);
     }},
};

TEST(ReaderConfinement, RefusesEveryCallThatCouldReachBeyondReading) {
  for (const forbidden_case& c : forbidden_cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    testing::write_file(dir / "existing", "unchanged");
    const int ending = run_confined([&] { return c.attempt(dir.path()); });
    EXPECT_NE(ending, not_confined);
    EXPECT_NE(ending, not_filtered) << "the filter could not be loaded";
    EXPECT_NE(ending, call_ran);
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_FALSE(fs::exists(dir / "renamed"));
    EXPECT_TRUE(fs::exists(dir / "existing") &&
                testing::read_file(dir / "existing") == "unchanged");
  }
}

// The second layer: even a reader whose code a library bug had handed to
// a hostile file opens no file but its dataset.
TEST(ReaderConfinement, OpensNoFileButItsDataset) {
  if (!kernel_has_landlock()) GTEST_SKIP() << "the kernel has no Landlock";
  const scratch_dir dir;
  testing::write_file(dir / "sohc_all.nc", "the dataset");
  testing::write_file(dir / "beside", "another file of the user's");
  const auto opens = [](const fs::path& path) { return open(path.c_str(), O_RDONLY) >= 0; };
  EXPECT_EQ(run_confined([&] { return opens(dir / "sohc_all.nc") ? 0 : 1; }, dir / "sohc_all.nc"),
            0);
  for (const fs::path& other : {dir / "beside", fs::path("/etc/passwd"),
                                fs::path("/proc/self/environ"), fs::path("/proc/self/maps")}) {
    SCOPED_TRACE(other.string());
    EXPECT_EQ(run_confined([&] { return refused(opens(other)); }, dir / "sohc_all.nc"), 0);
  }
}

// A dataset's name is matched as what it leads to: a symbolic link to a
// regular file reads that file, one to a directory or a device opens
// nothing, neither what it names nor anything beneath it.
TEST(ReaderConfinement, ADatasetNameLeadingToADirectoryOrADeviceOpensNothing) {
  if (!kernel_has_landlock()) GTEST_SKIP() << "the kernel has no Landlock";
  const scratch_dir dir;
  const scratch_dir elsewhere;
  testing::write_file(elsewhere / "secret", "a file of the user's");
  testing::write_file(elsewhere / "dataset", "the dataset");
  const auto opens = [](const fs::path& path) { return open(path.c_str(), O_RDONLY) >= 0; };
  fs::create_symlink(elsewhere / "dataset", dir / "to_a_file");
  EXPECT_EQ(run_confined([&] { return opens(dir / "to_a_file") ? 0 : 1; }, dir / "to_a_file"), 0);
  struct leading_case {
    const char* name;
    fs::path target;
    fs::path tried;
  };
  const leading_case cases[] = {
      {"a directory", elsewhere.path(), dir / "link" / "secret"},
      {"the root directory", "/", dir / "link" / "etc" / "passwd"},
      {"a device", "/dev/zero", dir / "link"},
  };
  for (const leading_case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "link");
    fs::create_symlink(c.target, dir / "link");
    EXPECT_EQ(run_confined([&] { return refused(opens(c.tried)); }, dir / "link"), 0);
  }
}

// Opens the dataset and reads the four fields; 0 when every value is the
// fixture's.
int read_standard_dataset(const fs::path& path) {
  int dataset_id = 0;
  if (try_open_dataset(path.c_str(), dataset_id) != NC_NOERR) return 2;
  const auto grid = std::make_unique<field_grid>();
  constexpr read_window window = {{1, 1, 1}, {nx, ny, 1}};
  for (int field = 0; field < 4; ++field) {
    int variable_id = 0;
    const std::string& name = testing::field_names[static_cast<std::size_t>(field)];
    if (try_lookup_variable(dataset_id, name.c_str(), variable_id) != NC_NOERR) return 3;
    if (try_read_variable(dataset_id, variable_id, window, *grid) != NC_NOERR) return 4;
    for (std::size_t k = 0; k < grid->size(); ++k) {
      if ((*grid)[k] != testing::pattern_value(field, k)) return 5;
    }
  }
  return 0;
}

TEST(ReaderConfinement, StillReadsADatasetOfEveryFormat) {
  for (const file_format format : {file_format::classic, file_format::offset64, file_format::cdf5,
                                   file_format::netcdf4, file_format::netcdf4_classic_model,
                                   file_format::netcdf4_deflate, file_format::netcdf4_contiguous}) {
    SCOPED_TRACE(static_cast<int>(format));
    const scratch_dir dir;
    const fs::path dataset = dir / "sohc_all.nc";
    testing::write_dataset(dataset, testing::standard_variables(), format);
    EXPECT_EQ(run_confined([&] { return read_standard_dataset(dataset); }, dataset), 0);
  }
}

// The filters in force on the process whose status file is open at
// `status` (opened before a run's confinement, which lets it open nothing
// more), as the kernel counts them (Linux 5.9 and later); none where it
// does not say.
std::optional<int> filters_in_force(int status) {
  std::array<char, 4096> text{};
  const ssize_t got = pread(status, text.data(), text.size() - 1, 0);
  if (got <= 0) return std::nullopt;
  const std::string_view lines(text.data(), static_cast<std::size_t>(got));
  constexpr std::string_view field = "\nSeccomp_filters:";
  const std::size_t at = lines.find(field);
  if (at == std::string_view::npos) return std::nullopt;
  return std::atoi(text.data() + at + field.size());
}

std::optional<int> filters_in_force() {
  const int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  const auto filters = filters_in_force(status);
  close(status);
  return filters;
}

// The reader program loads the first filter of its process, which allows
// every call (what it does stays as it was), so that each run only stacks
// its allowlist on it: one filter in the program, two in a run, and the
// run's calls refused as RefusesEveryCallThatCouldReachBeyondReading shows.
TEST(ReaderConfinement, TheReaderProgramLoadsTheFirstFilterOnceForEveryRun) {
  if (!filters_in_force()) GTEST_SKIP() << "the kernel does not count a process's filters";
  const pid_t child = fork();
  if (child == 0) {
    const call_filter filter = call_filter::for_runs();
    if (confine_reader_program(filter)) _exit(1);
    if (filters_in_force() != 1) _exit(2);
    if (seccomp_filter_in_force()) _exit(3);  // a call a run may not make
    for (int run = 0; run < 2; ++run) {
      const pid_t forked = fork();
      if (forked == 0) {
        const int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        const std::array<std::string_view, 1> files = {"sohc_all.nc"};
        if (confine_run({.limits = reader_bounds, .files = files, .filter = &filter})) _exit(4);
        _exit(filters_in_force(status) == 2 && seccomp_filter_in_force() ? 0 : 5);
      }
      int status = 0;
      if (forked < 0 || waitpid(forked, &status, 0) != forked || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        _exit(10 + (WIFEXITED(status) ? WEXITSTATUS(status) : 9));
      }
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sohc
