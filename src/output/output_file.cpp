#include "output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/descriptor.hpp"
#include "common/diagnostic.hpp"

namespace sohc {
namespace {

constexpr int closed = -1;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
}  // namespace

namespace {

// Why a name is not one an output may be written to: a link, which would
// send the output elsewhere; a named pipe or a device, which would hang
// the run or write into something that is no file; a regular file with
// other hard links, whose other names would change with it. A directory is
// left to the system, which refuses to open it for writing.
const char* refusal_of(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
  if (S_ISDIR(status.st_mode)) return nullptr;
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  if (status.st_nlink > 1) return "it has other hard links";
  return nullptr;
}

// The directory an output's name lies in, opened, its last component
// followed only where it is a directory, or a symbolic link of the user
// who runs the program (a link someone else left there could send the
// output into their choice of directory), or any link where the user wrote
// the path. Returns the descriptor, or -1
// with `errno`, or -1 with `refusal` set.
int open_parent(const std::string& parent, output_file::directory_links links,
                const char*& refusal) {
  struct stat link {};
  if (::lstat(parent.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (links == output_file::directory_links::own_only && link.st_uid != ::geteuid()) {
      refusal = "its directory is a symbolic link of another user";
      return -1;
    }
    return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  // A link put there since is not followed.
  return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

output_file output_file::create(const char* path, const char* program, when_failed left,
                                directory_links links) {
  output_file file(path, program, closed);
  const std::string whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  descriptor directory;
  if (slash != std::string::npos) {
    // Without the slash behind it, which would have the link followed.
    const std::string parent = slash == 0 ? "/" : whole.substr(0, slash);
    const char* refusal = nullptr;
    directory.reset(open_parent(parent, links, refusal));
    if (refusal != nullptr) file.refuse(refusal);
    if (!directory.is_open()) file.fail("create", errno);
  }
  const int at = directory.is_open() ? directory.get() : AT_FDCWD;
  // Looked at before it is opened, so that a device is never opened at
  // all; looked at again through the descriptor, so that nothing put in
  // its place meanwhile is written.
  struct stat status {};
  if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (const char* why = refusal_of(status)) file.refuse(why);
  }
  file.descriptor_ = ::openat(
      at, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, new_file_mode);
  if (file.descriptor_ < 0) {
    if (errno == ELOOP) file.refuse("it is a symbolic link");
    if (errno == ENXIO) file.refuse("it is not a regular file");
    file.fail("create", errno);
  }
  if (::fstat(file.descriptor_, &status) != 0) file.fail("create", errno);
  if (const char* why = refusal_of(status)) file.refuse(why);
  // Emptied only once it is known to be the file's own: opening with
  // O_TRUNC would empty whatever stood there.
  if (::ftruncate(file.descriptor_, 0) != 0) file.fail("create", errno);
  if (left == when_failed::removed) {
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

void output_file::refuse(const char* why) const {
  end_with(exit_status::output_failure,
           std::string(program_) + ": cannot create " + quoted(path_) + ": " + why);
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
