#include "io/sandboxed_reader.hpp"

#include <fcntl.h>
#include <limits.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/program_name.hpp"
#include "common/whole_transfers.hpp"
#include "io/reader_confinement.hpp"
#include "stats/field_statistics.hpp"

namespace sohc {

// One step's outcome, sent by the reader as one atomic pipe write.
struct sandboxed_reader::report {
  std::int32_t step;
  std::int32_t status;
  std::int32_t dataset_id;  // meaningful for the open
};

namespace {

constexpr int lowest_free_descriptor = 3;
// The step of the reader's last report of a run, after every field's read
// and statistics (and, for a kept reader, the dataset's close).
constexpr int finished_step = 100;
constexpr int no_descriptor = -1;

// The reader kept from the last successful run, when readers are kept.
struct kept_reader {
  pid_t pid = -1;
  int reports = no_descriptor;
  int commands = no_descriptor;
  const char* path = nullptr;
  const field_request* fields = nullptr;
  std::size_t field_count = 0;
};
bool keeping_readers = false;
kept_reader kept;

void stop_reader(pid_t& pid, int& reports, int& commands) {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (reports >= 0) ::close(reports);
  if (commands >= 0) ::close(commands);
  pid = -1;
  reports = no_descriptor;
  commands = no_descriptor;
}

[[noreturn]] void fail_to_start(const char* what) {
  std::fprintf(stderr, "%s: cannot %s: %s\n", program_name(), what, std::strerror(errno));
  std::fflush(stderr);
  std::exit(dataset_failure_status);
}

// Test builds only: the reader ends by a trap at the point that
// SOHC_TEST_READER_DEATH names, to show what the run does when it dies.
#ifdef SOHC_TEST_SEAMS
void die_here_if_asked(const char* point) {
  const char* asked = std::getenv("SOHC_TEST_READER_DEATH");
  if (asked != nullptr && std::strcmp(asked, point) == 0) __builtin_trap();
}
#else
void die_here_if_asked(const char* /*point*/) {}
#endif

void send(int descriptor, int step, int status, int dataset_id) {
  const std::array<std::int32_t, 3> words = {step, status, dataset_id};
  // A parent that is gone wants nothing more.
  if (!write_all(descriptor, words.data(), sizeof words)) _exit(EXIT_FAILURE);
}

void send(int descriptor, dataset_step step, int status, int dataset_id) {
  send(descriptor, static_cast<int>(step), status, dataset_id);
}

// A kept reader's wait for the next run: the run's working directory, as
// a length and the path. False when there is no next run.
bool next_run_directory(int commands, std::array<char, PATH_MAX>& directory) {
  std::uint32_t length = 0;
  if (!read_exactly(commands, &length, sizeof length) || length >= directory.size()) return false;
  directory[length] = '\0';
  return read_exactly(commands, directory.data(), length);
}

// Maps the pages that hold [start, start + size) for writing, in one call.
// The pages lie wholly in one shared mapping (mappings are whole pages).
void populate_for_writing(void* start, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t before = reinterpret_cast<std::uintptr_t>(start) % page;
  const std::size_t length = (before + size + page - 1) / page * page;
  // Only a speed-up: where the system cannot, the pages fault in as used.
  ::madvise(static_cast<char*>(start) - before, length, MADV_POPULATE_WRITE);
}

// One run's reading: the open, then each field in order, each step
// reported as it ends. True when every field was read.
bool read_dataset(int reports, const char* path, const read_window& window,
                  std::span<const field_request> fields, int& dataset_id) {
  // The fields' shared pages are new to this process: have them mapped in
  // one call instead of one fault per page as the library fills them.
  for (const field_request& field : fields) populate_for_writing(field.grid, sizeof *field.grid);

  const int open_status = try_open_dataset(path, dataset_id);
  die_here_if_asked("before_open_report");
  send(reports, dataset_step::open, open_status, dataset_id);
  if (open_status != NC_NOERR) return false;

  int field_number = 0;
  for (const field_request& field : fields) {
    ++field_number;
    int variable_id = 0;
    const int lookup_status = try_lookup_variable(dataset_id, field.variable_name, variable_id);
    send(reports, dataset_step::lookup, lookup_status, dataset_id);
    if (lookup_status != NC_NOERR) return false;
    if (field.labels != nullptr) {
      read_text_attribute(dataset_id, variable_id, "long_name", field.labels->long_name);
      read_text_attribute(dataset_id, variable_id, "units", field.labels->units);
    }
    if (field_number == 3) die_here_if_asked("during_read_3");
    const int read_status = try_read_variable(dataset_id, variable_id, window, *field.grid);
    send(reports, dataset_step::read, read_status, dataset_id);
    if (read_status != NC_NOERR) return false;
    if (field.statistics != nullptr) *field.statistics = statistics_of(*field.grid);
    if (field_number == 1) die_here_if_asked("after_field_1");
  }
  return true;
}

// The reader's whole life. It ends with _exit: the libraries' exit handlers
// have nothing to flush for a process that writes no file. A reader that
// may be kept (`commands` open) closes a dataset it has read wholly and
// waits for the next run's directory; after a failure no run follows.
[[noreturn]] void read_in_child(pid_t parent, int reports, int commands, const char* path,
                                const read_window& window, std::span<const field_request> fields) {
  // Ends with the run, whatever ends the run (also if it ended before this).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(EXIT_FAILURE);
  // Nothing of the run's (the statistics file among them) stays in reach:
  // the pipes move to 3 (and 4), everything above goes.
  constexpr int report_descriptor = lowest_free_descriptor;
  constexpr int command_descriptor = lowest_free_descriptor + 1;
  constexpr int first_spare = lowest_free_descriptor + 2;
  const int moved_reports = fcntl(reports, F_DUPFD_CLOEXEC, first_spare);
  const int moved_commands =
      commands >= 0 ? fcntl(commands, F_DUPFD_CLOEXEC, first_spare) : no_descriptor;
  if (moved_reports < 0 || (commands >= 0 && moved_commands < 0)) _exit(EXIT_FAILURE);
  reports = ::dup3(moved_reports, report_descriptor, O_CLOEXEC);
  if (commands >= 0) commands = ::dup3(moved_commands, command_descriptor, O_CLOEXEC);
  if (reports < 0 || (moved_commands >= 0 && commands < 0)) _exit(EXIT_FAILURE);
  close_range(commands >= 0 ? first_spare : command_descriptor, ~0U, 0);
  confine_reader_process(reports);

  std::array<char, PATH_MAX> directory{};
  for (;;) {
    int dataset_id = 0;
    if (!read_dataset(reports, path, window, fields, dataset_id)) _exit(EXIT_SUCCESS);
    if (commands >= 0) nc_close(dataset_id);
    send(reports, finished_step, NC_NOERR, 0);
    if (commands < 0) _exit(EXIT_SUCCESS);
    if (!next_run_directory(commands, directory)) _exit(EXIT_SUCCESS);
    if (::chdir(directory.data()) != 0) {
      // The dataset cannot be found where the run is: as the open would say.
      send(reports, dataset_step::open, errno, 0);
      _exit(EXIT_SUCCESS);
    }
  }
}

// Whether the file is HDF5-based (netCDF-4): its signature at the start or
// at one of the offsets where a user block may push it (512, 1024, ...).
// Opened without blocking, and only a regular file is read.
bool looks_like_hdf5(const char* path) {
  static constexpr std::array<char, 8> signature = {'\x89', 'H',  'D',    'F',
                                                    '\r',   '\n', '\x1a', '\n'};
  constexpr off_t first_user_block = 512;
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool found = false;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    for (off_t offset = 0; !found && offset + 8 <= status.st_size;
         offset = offset == 0 ? first_user_block : offset * 2) {
      std::array<char, 8> bytes{};
      found = ::pread(descriptor, bytes.data(), bytes.size(), offset) == 8 && bytes == signature;
    }
  }
  ::close(descriptor);
  return found;
}

}  // namespace

void* map_shared_zeroed(std::size_t size) {
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) fail_to_start("map memory for the fields");
  return memory;
}

void keep_readers_between_runs() {
  keeping_readers = true;
}

sandboxed_reader::sandboxed_reader(const char* path, const read_window& window,
                                   std::span<const field_request> fields)
    : path_(path), fields_(fields) {
  if (!take_kept_reader(fields)) start_reader(window, fields);
}

// Moves the kept reader, if it reads the same, to this run's directory.
// A kept reader of other fields stays kept; this run gets a reader of its
// own that ends with it.
bool sandboxed_reader::take_kept_reader(std::span<const field_request> fields) {
  if (kept.pid < 0 || kept.path != path_ || kept.fields != fields.data() ||
      kept.field_count != fields.size()) {
    return false;
  }
  child_ = std::exchange(kept.pid, -1);
  reports_ = std::exchange(kept.reports, no_descriptor);
  commands_ = std::exchange(kept.commands, no_descriptor);
  std::array<char, PATH_MAX + sizeof(std::uint32_t)> message{};
  if (::getcwd(message.data() + sizeof(std::uint32_t), PATH_MAX) != nullptr) {
    const auto length =
        static_cast<std::uint32_t>(std::strlen(message.data() + sizeof(std::uint32_t)));
    std::memcpy(message.data(), &length, sizeof length);
    const std::size_t size = sizeof length + length;
    if (::write(commands_, message.data(), size) == static_cast<ssize_t>(size)) return true;
  }
  stop_reader(child_, reports_, commands_);
  return false;
}

void sandboxed_reader::start_reader(const read_window& window,
                                    std::span<const field_request> fields) {
  std::array<int, 2> reports{};
  if (::pipe2(reports.data(), O_CLOEXEC) != 0) fail_to_start("create the reader's pipe");
  std::array<int, 2> commands{no_descriptor, no_descriptor};
  const bool may_be_kept = keeping_readers && kept.pid < 0;
  if (may_be_kept && ::pipe2(commands.data(), O_CLOEXEC) != 0) {
    fail_to_start("create the reader's pipe");
  }
  const pid_t parent = ::getpid();
  child_ = ::fork();
  if (child_ < 0) fail_to_start("start the reader");
  if (child_ == 0) {
    ::close(reports[0]);
    if (commands[1] >= 0) ::close(commands[1]);
    read_in_child(parent, reports[1], commands[0], path_, window, fields);
  }
  ::close(reports[1]);
  if (commands[0] >= 0) ::close(commands[0]);
  reports_ = reports[0];
  commands_ = commands[1];
}

sandboxed_reader::~sandboxed_reader() {
  stop_reader(child_, reports_, commands_);
}

bool sandboxed_reader::next_report(report& into, int expected) {
  std::array<std::int32_t, 3> words{};
  if (!read_exactly(reports_, words.data(), sizeof words)) return false;
  into = {words[0], words[1], words[2]};
  // A report out of order is a reader gone astray: treat it as ended.
  return into.step == expected;
}

void sandboxed_reader::reader_ended(dataset_step step_under_way) {
  ::kill(child_, SIGKILL);
  ::waitpid(child_, nullptr, 0);
  child_ = -1;
  const int status = looks_like_hdf5(path_) ? NC_EHDFERR : NC_ENOTNC;
  report_dataset_failure(step_under_way, status, path_, dataset_id_);
}

void sandboxed_reader::await_open() {
  report outcome{};
  if (!next_report(outcome, static_cast<int>(dataset_step::open))) reader_ended(dataset_step::open);
  if (outcome.status != NC_NOERR) {
    report_dataset_failure(dataset_step::open, outcome.status, path_, 0);
  }
  dataset_id_ = outcome.dataset_id;
}

void sandboxed_reader::await_next_field() {
  for (const dataset_step step : {dataset_step::lookup, dataset_step::read}) {
    report outcome{};
    if (!next_report(outcome, static_cast<int>(step))) reader_ended(step);
    if (outcome.status != NC_NOERR) {
      report_dataset_failure(step, outcome.status, path_, dataset_id_);
    }
  }
}

void sandboxed_reader::finish() {
  report outcome{};
  const bool finished = next_report(outcome, finished_step);
  if (finished && commands_ >= 0) {
    kept = {std::exchange(child_, -1),
            std::exchange(reports_, no_descriptor),
            std::exchange(commands_, no_descriptor),
            path_,
            fields_.data(),
            fields_.size()};
    return;
  }
  // Every field is read; a reader that ended before its statistics were
  // done leaves them to be computed here.
  if (!finished) {
    ::kill(child_, SIGKILL);
    for (const field_request& field : fields_) {
      if (field.statistics != nullptr) *field.statistics = statistics_of(*field.grid);
    }
  }
  ::waitpid(child_, nullptr, 0);
  child_ = -1;
}

}  // namespace sohc
