// The reader's confinement, in two layers, as privilege-separated daemons do
// it. The resource limits come first because they need nothing from the
// kernel's filter support: even an unfiltered reader cannot write a file's
// data (RLIMIT_FSIZE 0 makes every write to a regular file fail with EFBIG;
// SIGXFSZ is ignored by every program of the project) or start a process
// (RLIMIT_NPROC 0), and a crash leaves no core file (RLIMIT_CORE 0). Then the allowlist: what
// reading a dataset of any format needs, found by tracing the library on classic, 64-bit-offset,
// 64-bit-data and netCDF-4 files. Anything else fails with EPERM and never runs; a failing call
// lets the library report an error where killing the reader would hide which step failed.
#include "reader/reader_confinement.hpp"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace sohc {
namespace {

// open and openat flags that could create, change or extend a file.
constexpr unsigned long writing_open_flags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;

void drop_limits() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_FSIZE, &none);
  setrlimit(RLIMIT_NPROC, &none);
  // A reader that crashes leaves no core file in the user's directory.
  setrlimit(RLIMIT_CORE, &none);
}

// Calls allowed with any arguments.
constexpr int plain_calls[] = {
    // reading and seeking
    SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(preadv2),
    SCMP_SYS(lseek), SCMP_SYS(close),
    // looking at files and directories (the plugin directory among them)
    SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
    SCMP_SYS(fstatfs), SCMP_SYS(statfs), SCMP_SYS(getdents64), SCMP_SYS(getcwd), SCMP_SYS(access),
    SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
    // a reader kept for the next run moves to that run's directory
    SCMP_SYS(chdir),
    // HDF5 takes a shared lock on the file it opens
    SCMP_SYS(flock), SCMP_SYS(fcntl),
    // memory, and the mapping of plugins
    SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk),
    SCMP_SYS(madvise),
    // the C library's own needs
    SCMP_SYS(futex), SCMP_SYS(getrandom), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday), SCMP_SYS(sched_yield), SCMP_SYS(getpid), SCMP_SYS(gettid),
    SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid),
    SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(getrlimit), SCMP_SYS(uname),
    SCMP_SYS(sysinfo),
    // the sanitizers' runtime, in test builds, looks at its signal stack
    SCMP_SYS(sigaltstack),
    // the end
    SCMP_SYS(exit), SCMP_SYS(exit_group)};

// Whether the kernel offers the seccomp system call. Where it does not (or
// where a tool such as valgrind stands between the process and the kernel
// and does not know the call), a filter would only come through prctl, and
// under valgrind it would then bind valgrind's own calls and end the run.
bool seccomp_call_available() {
  std::uint32_t action = SECCOMP_RET_ERRNO;
  return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

bool load_filter(int report_descriptor) {
  if (!seccomp_call_available()) return false;
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) return false;
  bool ok = true;
  const auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> conditions) {
    ok = ok && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call,
                                      static_cast<unsigned int>(conditions.size()),
                                      conditions.begin()) == 0;
  };
  // Argument conditions, spelled out (libseccomp's SCMP_A* macros are C
  // compound literals): argument `index` masked with `mask` equals `value`.
  const auto masked = [](unsigned int index, scmp_datum_t mask, scmp_datum_t value) {
    return scmp_arg_cmp{index, SCMP_CMP_MASKED_EQ, mask, value};
  };
  const auto equal = [](unsigned int index, scmp_datum_t value) {
    return scmp_arg_cmp{index, SCMP_CMP_EQ, value, 0};
  };
  for (const int call : plain_calls) allow(call, {});
  allow(SCMP_SYS(openat), {masked(2, writing_open_flags, 0)});
  allow(SCMP_SYS(open), {masked(1, writing_open_flags, 0)});
  allow(SCMP_SYS(write), {equal(0, static_cast<scmp_datum_t>(report_descriptor))});
  // Reading a limit, never setting one (a root reader could raise them).
  allow(SCMP_SYS(prlimit64), {equal(2, 0)});
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

}  // namespace

bool confine_reader_process(int report_descriptor) {
  drop_limits();
  return load_filter(report_descriptor);
}

}  // namespace sohc
