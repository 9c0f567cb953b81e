#include "common/child_process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Binds each descriptor at its number and closes all others above 2. Each
// goes first above every number in play, so that no binding overwrites a
// descriptor another binding has yet to take.
void bind_descriptors(const std::vector<child_process::binding>& bindings) {
  int first_spare = lowest_free_descriptor;
  for (const auto& binding : bindings) {
    if (binding.number < lowest_free_descriptor) setup_failed();
    first_spare = std::max({first_spare, binding.number + 1, binding.descriptor + 1});
  }
  std::vector<int> spare;
  for (const auto& binding : bindings) {
    const int copy = ::fcntl(binding.descriptor, F_DUPFD_CLOEXEC, first_spare);
    if (copy < 0) setup_failed();
    spare.push_back(copy);
  }
  std::vector<int> numbers;
  for (std::size_t k = 0; k < bindings.size(); ++k) {
    if (::dup2(spare[k], bindings[k].number) != bindings[k].number) setup_failed();
    numbers.push_back(bindings[k].number);
  }
  // Closes every gap between the bound numbers, and everything above them.
  std::sort(numbers.begin(), numbers.end());
  int next = lowest_free_descriptor;
  for (const int number : numbers) {
    if (number > next)
      ::close_range(static_cast<unsigned>(next), static_cast<unsigned>(number - 1), 0);
    next = number + 1;
  }
  ::close_range(static_cast<unsigned>(next), ~0U, 0);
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
  if (plan.streams == standard_streams::on_null) put_standard_streams_on_null();
  if (plan.standard_error != descriptor::none &&
      ::dup2(plan.standard_error, STDERR_FILENO) != STDERR_FILENO) {
    setup_failed();
  }
  bind_descriptors(plan.bindings);
  run();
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

descriptor child_process::end_watch() const {
  if (pid_ <= 0) return descriptor();
  return descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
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
