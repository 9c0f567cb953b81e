#include "output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/diagnostic.hpp"

namespace sohc {
namespace {
constexpr int closed = -1;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
}  // namespace

output_file output_file::create(const char* path, const char* program, when_failed left) {
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_file_mode);
  output_file file(path, program, descriptor);
  if (descriptor < 0) file.fail("create", errno);
  struct stat status {};
  if (left == when_failed::removed && ::fstat(descriptor, &status) == 0 &&
      S_ISREG(status.st_mode)) {
    file.removable_ = true;
    file.device_ = status.st_dev;
    file.inode_ = status.st_ino;
  }
  return file;
}

output_file output_file::standard_output(const char* program) {
  const int descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  output_file file("standard output", program, descriptor);
  if (descriptor < 0) file.fail("write", errno);
  return file;
}

output_file::output_file(output_file&& other) noexcept
    : path_(other.path_),
      program_(other.program_),
      descriptor_(other.descriptor_),
      removable_(other.removable_),
      device_(other.device_),
      inode_(other.inode_) {
  other.descriptor_ = closed;
}

output_file::~output_file() {
  // Only reached when the file was not closed on purpose; nothing is pending
  // in user space, as every write goes straight to the system.
  if (descriptor_ != closed) ::close(descriptor_);
}

void output_file::write(std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor_, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
    }
    if (written == 0) fail("write", EIO);
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void output_file::close() {
  const int descriptor = descriptor_;
  descriptor_ = closed;
  if (::close(descriptor) != 0) fail("close", errno);
}

void output_file::fail(const char* action, int error_number) const {
  // Only the file created here goes, not one that has taken its name since,
  // nor a link to it.
  struct stat status {};
  if (removable_ && ::lstat(path_, &status) == 0 && status.st_dev == device_ &&
      status.st_ino == inode_) {
    ::unlink(path_);
  }
  end_with(exit_status::output_failure,
           cannot_line(program_, std::string(action) + ' ' + quoted(path_), error_number));
}

}  // namespace sohc
