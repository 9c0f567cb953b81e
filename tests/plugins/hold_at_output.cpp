// A library the tests preload into sohc_batch, to change a directory at a
// known point of a batch's work: the first time a process opens the file
// SOHC_TEST_HOLD_AT_OPEN names (by the name it is opened with), or first
// writes to the file SOHC_TEST_HOLD_AT_WRITE names, it creates the file
// SOHC_TEST_HELD names and waits, as long as the file SOHC_TEST_HOLD names
// exists. Every other call goes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// A preloaded library's own state: what it has done in this process.
struct hold_state {
  bool held = false;
  int watched_descriptor = -1;
};

hold_state& state() {
  static hold_state kept;
  return kept;
}

bool named(const char* variable, const char* path) {
  const char* name = std::getenv(variable);
  return name != nullptr && path != nullptr && std::strcmp(name, path) == 0;
}

void hold_once() {
  if (state().held) return;
  state().held = true;
  const char* held = std::getenv("SOHC_TEST_HELD");
  const char* hold = std::getenv("SOHC_TEST_HOLD");
  if (held == nullptr || hold == nullptr) return;
  const int marker = ::creat(held, 0644);
  if (marker >= 0) ::close(marker);
  struct stat status {};
  while (::stat(hold, &status) == 0) ::usleep(1000);
}

}  // namespace

extern "C" int openat(int directory, const char* path, int flags, ...) {
  using real_openat = int (*)(int, const char*, int, ...);
  static const auto real = reinterpret_cast<real_openat>(::dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (named("SOHC_TEST_HOLD_AT_OPEN", path)) hold_once();
  const int opened = real(directory, path, flags, mode);
  if (opened >= 0 && named("SOHC_TEST_HOLD_AT_WRITE", path)) state().watched_descriptor = opened;
  return opened;
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  using real_write = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<real_write>(::dlsym(RTLD_NEXT, "write"));
  if (descriptor >= 0 && descriptor == state().watched_descriptor) hold_once();
  return real(descriptor, bytes, count);
}
