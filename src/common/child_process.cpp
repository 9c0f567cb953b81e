#include "common/child_process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

namespace sohc {
namespace {

constexpr int lowest_free_descriptor = 3;
// The status of a child that could not be set up (as a shell's for a
// program it could not start).
constexpr int setup_failed_status = 127;

[[noreturn]] void setup_failed() {
  _exit(setup_failed_status);
}

void put_standard_streams_on_null() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) setup_failed();
  for (int stream = 0; stream < lowest_free_descriptor; ++stream) {
    if (::dup2(null, stream) < 0) setup_failed();
  }
  if (null >= lowest_free_descriptor) ::close(null);
}

// Moves the given descriptors to 3, 4, ... and closes all others above 2.
// Each goes first above every target, so no move overwrites one not yet
// made. The moved ones stay open across an exec.
std::vector<int> narrow_descriptors(const std::vector<int>& kept) {
  const int first_spare = lowest_free_descriptor + static_cast<int>(kept.size());
  std::vector<int> spare;
  for (const int descriptor : kept) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, first_spare);
    if (copy < 0) setup_failed();
    spare.push_back(copy);
  }
  std::vector<int> moved;
  for (std::size_t k = 0; k < spare.size(); ++k) {
    const int target = lowest_free_descriptor + static_cast<int>(k);
    if (::dup2(spare[k], target) != target) setup_failed();
    moved.push_back(target);
  }
  ::close_range(static_cast<unsigned>(first_spare), ~0U, 0);
  return moved;
}

}  // namespace

std::optional<child_process> child_process::start(const setup& plan, const body& run) {
  const pid_t parent = ::getpid();
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid > 0) return child_process(pid);

  // The child: it ends with its parent, even one that ended before this.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) setup_failed();
  if (plan.silent) put_standard_streams_on_null();
  if (plan.standard_error != descriptor::none &&
      ::dup2(plan.standard_error, STDERR_FILENO) != STDERR_FILENO) {
    setup_failed();
  }
  const std::vector<int> moved = narrow_descriptors(plan.descriptors);
  run(moved);
  setup_failed();  // the body must not return
}

child_process::child_process(child_process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), wait_status_(other.wait_status_) {}

child_process& child_process::operator=(child_process&& other) noexcept {
  if (this != &other) {
    end();
    pid_ = std::exchange(other.pid_, -1);
    wait_status_ = other.wait_status_;
  }
  return *this;
}

child_process::~child_process() {
  end();
}

void child_process::kill() const {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int child_process::wait() {
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    wait_status_ = status;
    pid_ = -1;
  }
  return wait_status_;
}

void child_process::end() noexcept {
  kill();
  wait();
}

}  // namespace sohc
