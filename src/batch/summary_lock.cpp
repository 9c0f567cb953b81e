/*
 * Opens or creates the lock file beside the summary, checks what was opened, then asks for an
 * exclusive flock without waiting; a failure at any of these steps ends the process. Callers go
 * through lock_summary, which adds the removal of leftover files once the lock is held.
 */
#include "batch/summary_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "batch/directory_worker.hpp"
#include "batch/summary_file.hpp"
#include "common/diagnostic.hpp"
#include "common/shown_text.hpp"

namespace sohc::batch {
namespace {

constexpr std::string_view lock_suffix = ".lock";
constexpr mode_t lock_file_mode = 0666;  // narrowed by the umask, as the summary

[[noreturn]] void cannot_lock(const std::string& name, const std::string& why) {
  end_with(exit_status::output_failure,
           std::string(batch_program) + ": cannot lock " + quoted_shown(name) + ": " + why);
}

// For a failed system call, whose errno is passed on before another call can change it.
[[noreturn]] void cannot_lock(const std::string& name, int error_number) {
  end_with(exit_status::output_failure,
           cannot_line(batch_program, "lock " + quoted_shown(name), error_number));
}

}  // namespace

std::string lock_file_name(const std::string& summary_path) {
  return summary_path + std::string(lock_suffix);
}

summary_lock::summary_lock(const std::string& summary_path) {
  const std::string name = lock_file_name(summary_path);
  // Read only, as a lock needs no more; not through a link planted in its
  // place, and without waiting on a named pipe planted there.
  held_.reset(::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                     lock_file_mode));
  if (!held_.is_open()) cannot_lock(name, errno);
  struct stat status {};
  // Asks about the open descriptor, not the name, so the file checked is the one locked below even
  // if the name is replaced meanwhile.
  if (::fstat(held_.get(), &status) != 0) cannot_lock(name, errno);
  if (!S_ISREG(status.st_mode)) cannot_lock(name, "not a regular file");
  int taken = -1;
  // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK; only a call interrupted by
  // a signal is repeated.
  do {
    taken = ::flock(held_.get(), LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken == 0) return;
  if (errno != EWOULDBLOCK) cannot_lock(name, errno);
  end_with(exit_status::output_failure,
           std::string(batch_program) + ": cannot write the summary " + quoted_shown(summary_path) +
               ": another batch is writing it (it holds " + quoted_shown(name) + ")");
}

std::optional<summary_lock> lock_summary(const std::optional<std::string>& summary_path) {
  if (!summary_path || *summary_path == standard_output_name) return std::nullopt;
  // The constructor returns only with the lock taken, so the removal that follows cannot run
  // without it.
  std::optional<summary_lock> lock(std::in_place, *summary_path);
  remove_files_left_beside(*summary_path, *lock);
  return lock;
}

}  // namespace sohc::batch
