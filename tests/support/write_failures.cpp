#include "write_failures.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace sohc::testing {
namespace {

// The least a tmpfs holds: one page, which one file fills.
constexpr const char* one_page = "size=4096";

[[noreturn]] void end_child() {
  _exit(127);
}

// A mount namespace of the process's own, whose mounts do not reach the
// machine's: zero where it was made, else the error.
int private_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) return errno;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  return 0;
}

}  // namespace

void fail_writes_beyond(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    end_child();
  }
}

std::string why_no_full_directory() {
  if (::geteuid() != 0) return "mounting a full file system needs root";
  const pid_t child = ::fork();
  if (child < 0) return std::string("cannot fork: ") + std::strerror(errno);
  if (child == 0) _exit(private_mount_namespace());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the probe ended oddly";
  if (WEXITSTATUS(status) == 0) return {};
  return std::string("a private mount namespace is refused here: ") +
         std::strerror(WEXITSTATUS(status));
}

void make_full_directory(const std::filesystem::path& directory) {
  if (private_mount_namespace() != 0 ||
      ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, one_page) != 0) {
    end_child();
  }
  const std::string filler = (directory / "filler").string();
  const int descriptor = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) end_child();
  const std::string page(4096, 'x');
  const bool filled = ::write(descriptor, page.data(), page.size()) > 0;
  ::close(descriptor);
  if (!filled) end_child();
}

}  // namespace sohc::testing
