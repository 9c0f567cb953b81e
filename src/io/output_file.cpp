/*
 * Owns one descriptor from open to close: bytes go straight to the system with no buffer in
 * between, and each failed step leads to the same exit. The descriptor value doubles as the
 * ownership mark, which a move and close() clear and the destructor tests.
 */
#include "io/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/grid.hpp"
#include "common/program_name.hpp"

namespace sohc {
namespace {
constexpr int closed = -1;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
}  // namespace

void report_output_failure(const char* action, const char* path, int error_number) {
  std::fprintf(stderr, "%s: cannot %s \"%s\": %s\n", program_name(), action, path,
               std::strerror(error_number));
  std::fflush(stderr);
  std::exit(output_failure_status);
}

output_file output_file::create(const char* path) {
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_file_mode);
  if (descriptor < 0) report_output_failure("create", path, errno);
  // Only the pointer is kept, so the path's text must outlive the object; later diagnostics print
  // it.
  return output_file(path, descriptor);
}

output_file::output_file(output_file&& other) noexcept
    : path_(other.path_), descriptor_(other.descriptor_) {
  // Otherwise both destructors would close the same descriptor number.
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
      // Interrupted before any byte was taken, so the same range is tried again.
      if (errno == EINTR) continue;
      report_output_failure("write", path_, errno);
    }
    // A zero return sets no errno and would loop forever, so EIO is reported.
    if (written == 0) report_output_failure("write", path_, EIO);
    // A short write is normal: if 4 of 10 bytes are taken, the next pass offers the other 6.
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void output_file::close() {
  const int descriptor = descriptor_;
  // Cleared first, so the destructor cannot close the number again.
  descriptor_ = closed;
  if (::close(descriptor) != 0) report_output_failure("close", path_, errno);
}

}  // namespace sohc
