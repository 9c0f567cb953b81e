#include "io/sandboxed_reader.hpp"

#include <fcntl.h>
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

#include "common/program_name.hpp"
#include "io/reader_confinement.hpp"

namespace sohc {

// One step's outcome, sent by the reader as one atomic pipe write.
struct sandboxed_reader::report {
  std::int32_t step;
  std::int32_t status;
  std::int32_t dataset_id;  // meaningful for the open
};

namespace {

constexpr int lowest_free_descriptor = 3;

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

void send(int descriptor, dataset_step step, int status, int dataset_id) {
  const std::array<std::int32_t, 3> words = {static_cast<std::int32_t>(step), status, dataset_id};
  ssize_t written = 0;
  do {
    written = ::write(descriptor, words.data(), sizeof words);
  } while (written < 0 && errno == EINTR);
  // A parent that is gone wants nothing more.
  if (written != static_cast<ssize_t>(sizeof words)) _exit(EXIT_FAILURE);
}

// The reader's whole life. It ends with _exit: the libraries' exit handlers
// have nothing to flush for a process that writes no file.
[[noreturn]] void read_in_child(pid_t parent, int reports, const char* path,
                                const read_window& window, std::span<const field_request> fields) {
  // Ends with the run, whatever ends the run (also if it ended before this).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(EXIT_FAILURE);
  if (reports < lowest_free_descriptor) {
    reports = fcntl(reports, F_DUPFD_CLOEXEC, lowest_free_descriptor);
    if (reports < 0) _exit(EXIT_FAILURE);
  }
  // Nothing of the run's (the statistics file among them) stays in reach.
  if (reports > lowest_free_descriptor) {
    close_range(lowest_free_descriptor, static_cast<unsigned>(reports) - 1, 0);
  }
  close_range(static_cast<unsigned>(reports) + 1, ~0U, 0);
  confine_reader_process(reports);

  int dataset_id = 0;
  const int open_status = try_open_dataset(path, dataset_id);
  die_here_if_asked("before_open_report");
  send(reports, dataset_step::open, open_status, dataset_id);
  if (open_status != NC_NOERR) _exit(EXIT_SUCCESS);

  int field_number = 0;
  for (const field_request& field : fields) {
    ++field_number;
    int variable_id = 0;
    const int lookup_status = try_lookup_variable(dataset_id, field.variable_name, variable_id);
    send(reports, dataset_step::lookup, lookup_status, dataset_id);
    if (lookup_status != NC_NOERR) _exit(EXIT_SUCCESS);
    if (field.labels != nullptr) {
      read_text_attribute(dataset_id, variable_id, "long_name", field.labels->long_name);
      read_text_attribute(dataset_id, variable_id, "units", field.labels->units);
    }
    if (field_number == 3) die_here_if_asked("during_read_3");
    const int read_status = try_read_variable(dataset_id, variable_id, window, *field.grid);
    send(reports, dataset_step::read, read_status, dataset_id);
    if (read_status != NC_NOERR) _exit(EXIT_SUCCESS);
    if (field_number == 1) die_here_if_asked("after_field_1");
  }
  _exit(EXIT_SUCCESS);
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

sandboxed_reader::sandboxed_reader(const char* path, const read_window& window,
                                   std::span<const field_request> fields)
    : path_(path) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) fail_to_start("create the reader's pipe");
  const pid_t parent = ::getpid();
  child_ = ::fork();
  if (child_ < 0) fail_to_start("start the reader");
  if (child_ == 0) {
    ::close(ends[0]);
    read_in_child(parent, ends[1], path, window, fields);
  }
  ::close(ends[1]);
  reports_ = ends[0];
}

sandboxed_reader::~sandboxed_reader() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (reports_ >= 0) ::close(reports_);
}

bool sandboxed_reader::next_report(report& into, dataset_step expected) {
  std::array<std::int32_t, 3> words{};
  auto* bytes = reinterpret_cast<char*>(words.data());
  std::size_t got = 0;
  while (got < sizeof words) {
    const ssize_t n = ::read(reports_, bytes + got, sizeof words - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  into = {words[0], words[1], words[2]};
  // A report out of order is a reader gone astray: treat it as ended.
  return into.step == static_cast<std::int32_t>(expected);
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
  if (!next_report(outcome, dataset_step::open)) reader_ended(dataset_step::open);
  if (outcome.status != NC_NOERR) {
    report_dataset_failure(dataset_step::open, outcome.status, path_, 0);
  }
  dataset_id_ = outcome.dataset_id;
}

void sandboxed_reader::await_next_field() {
  for (const dataset_step step : {dataset_step::lookup, dataset_step::read}) {
    report outcome{};
    if (!next_report(outcome, step)) reader_ended(step);
    if (outcome.status != NC_NOERR) {
      report_dataset_failure(step, outcome.status, path_, dataset_id_);
    }
  }
}

void sandboxed_reader::finish() {
  ::waitpid(child_, nullptr, 0);
  child_ = -1;
}

}  // namespace sohc
