// The reader's confinement, in layers, as privilege-separated daemons do
// it. The resource limits come first because they need nothing from the
// kernel's filters: even an unfiltered reader cannot write a file's data
// (RLIMIT_FSIZE 0 makes every write to a regular file fail with EFBIG;
// SIGXFSZ is ignored by every program of the project) or start a process
// (RLIMIT_NPROC 0), a crash leaves no core file (RLIMIT_CORE 0), a spinning
// library is ended by SIGXCPU (and by SIGKILL a little later, should it
// hold SIGXCPU back) and a swelling one fails its allocations. Every limit
// is lowered only: one its owner set lower stays.
//
// Then the file rules (Landlock), then the allowlist: what reading a
// dataset of any format needs, found by tracing the libraries on classic,
// 64-bit-offset, 64-bit-data and netCDF-4 files. Anything else fails with
// EPERM and never runs; a failing call lets the library report an error
// where killing the reader would hide which step failed.
#include "reader_process/reader_confinement.hpp"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "common/descriptor.hpp"
#include "reader_process/file_rules.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {
namespace {

constexpr rlim_t mebibyte = rlim_t{1} << 20;
// The seconds between SIGXCPU and SIGKILL, for a reader that holds SIGXCPU
// back.
constexpr rlim_t cpu_grace_seconds = 5;

// Lowers the soft limit to `soft` and the hard one to `hard`; a limit
// already lower stays.
// Swappable by type, not by meaning: setrlimit's order, soft then hard.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
bool lower_limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return false;
  limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? hard : std::min(hard, limit.rlim_max);
  limit.rlim_cur = std::min({soft, limit.rlim_cur, limit.rlim_max});
  return ::setrlimit(resource, &limit) == 0;
}

confinement_failure failure_to(const char* what) {
  return {.error_number = errno, .what = what};
}

std::optional<confinement_failure> limit_resources(const reader_limits& limits) {
  for (const int resource : {RLIMIT_FSIZE, RLIMIT_NPROC, RLIMIT_CORE}) {
    if (!lower_limit(resource, 0, 0)) return failure_to("limit the reader");
  }
  const auto cpu = static_cast<rlim_t>(limits.cpu_seconds);
  if (!lower_limit(RLIMIT_CPU, cpu, cpu + cpu_grace_seconds)) return failure_to("limit the reader");
  const auto address_space = static_cast<rlim_t>(limits.address_space_mib) * mebibyte;
  if (reader_checked_by == reader_checker::none &&
      !lower_limit(RLIMIT_AS, address_space, address_space)) {
    return failure_to("limit the reader");
  }
  return std::nullopt;
}

// open and openat flags that could create, change or extend a file.
constexpr unsigned long writing_open_flags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;

// Calls allowed with any arguments.
constexpr int plain_calls[] = {
    // reading and seeking
    SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(preadv2),
    SCMP_SYS(lseek), SCMP_SYS(close),
    // looking at files and directories (the plugin directories among them)
    SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
    SCMP_SYS(fstatfs), SCMP_SYS(statfs), SCMP_SYS(getdents64), SCMP_SYS(getcwd), SCMP_SYS(access),
    SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
    // HDF5 takes a shared lock on the file it opens
    SCMP_SYS(flock),
    // memory (mappings without execution: see below)
    SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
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

// fcntl commands the libraries use: descriptor and status flags, and file
// locks. Not among them: duplicating a descriptor, or making one signal a
// process (F_SETOWN, F_SETSIG).
constexpr int fcntl_commands[] = {F_GETFD,  F_SETFD,     F_GETFL,     F_GETLK,     F_SETLK,
                                  F_SETLKW, F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW};

// Whether the kernel offers the seccomp system call. Where it does not, a
// filter would only come through prctl, which such a kernel may lack too.
bool seccomp_call_available() {
  std::uint32_t action = SECCOMP_RET_ERRNO;
  return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

// The allowlist, added to `filter`; false when a rule cannot be added.
bool add_allowlist(scmp_filter_ctx filter) {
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
  // Its reports, and nothing else.
  allow(SCMP_SYS(write), {equal(0, static_cast<scmp_datum_t>(run_report_descriptor))});
  // Reading a limit, never setting one.
  allow(SCMP_SYS(prlimit64), {equal(2, 0)});
  // Memory, but no new executable code: the plugins are loaded already.
  allow(SCMP_SYS(mmap), {masked(2, PROT_EXEC, 0)});
  allow(SCMP_SYS(mprotect), {masked(2, PROT_EXEC, 0)});
  for (const int command : fcntl_commands) {
    allow(SCMP_SYS(fcntl), {equal(1, static_cast<scmp_datum_t>(command))});
  }
  // Status flags, but not asynchronous signals.
  allow(SCMP_SYS(fcntl), {equal(1, F_SETFL), masked(2, O_ASYNC, 0)});
  return ok;
}

// The kernel's program for the allowlist, as libseccomp makes it; empty
// when it cannot be made.
std::vector<sock_filter> program_of(scmp_filter_ctx filter) {
  const descriptor exported(::memfd_create("call filter", MFD_CLOEXEC));
  if (!exported.is_open() || seccomp_export_bpf(filter, exported.get()) != 0) return {};
  const off_t bytes = ::lseek(exported.get(), 0, SEEK_END);
  if (bytes <= 0 || bytes % static_cast<off_t>(sizeof(sock_filter)) != 0) return {};
  std::vector<sock_filter> program(static_cast<std::size_t>(bytes) / sizeof(sock_filter));
  if (::pread(exported.get(), program.data(), static_cast<std::size_t>(bytes), 0) != bytes) {
    return {};
  }
  return program;
}

}  // namespace

call_filter call_filter::for_runs() {
  if (reader_checked_by == reader_checker::valgrind || !seccomp_call_available()) {
    return {{}, use::none};
  }
  std::vector<sock_filter> program;
  if (scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM)); filter != nullptr) {
    if (add_allowlist(filter)) program = program_of(filter);
    seccomp_release(filter);
  }
  // A filter that could not be made fails every run's confinement.
  return {std::move(program), use::loaded};
}

int call_filter::load() const {
  if (use_ == use::none) return 0;
  if (program_.empty()) return ENOMEM;
  const sock_fprog filter{.len = static_cast<unsigned short>(program_.size()),
                          .filter = const_cast<sock_filter*>(program_.data())};
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0 ? 0 : errno;
}

int call_filter::load_base() const {
  if (use_ == use::none) return 0;
  sock_filter allow_every_call = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  const sock_fprog filter{.len = 1, .filter = &allow_every_call};
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0 ? 0 : errno;
}

std::optional<confinement_failure> confine_reader_program(const call_filter& filter) {
  for (const int resource : {RLIMIT_FSIZE, RLIMIT_CORE}) {
    if (!lower_limit(resource, 0, 0)) return failure_to("limit the reader");
  }
  // Neither it nor any of its runs may ever gain a privilege, nor shed a
  // layer.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failure_to("confine the reader");
  if (const int error = filter.load_base(); error != 0) {
    return confinement_failure{.error_number = error, .what = "confine the reader"};
  }
  return std::nullopt;
}

std::optional<confinement_failure> confine_run(const run_confinement& confinement) {
  if (auto failure = limit_resources(confinement.limits)) return failure;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failure_to("confine the reader");
  if (const int error = confine_to_files(confinement.files); error != 0) {
    return confinement_failure{.error_number = error, .what = "confine the reader"};
  }
  if (const int error = confinement.filter->load(); error != 0) {
    return confinement_failure{.error_number = error, .what = "confine the reader"};
  }
  return std::nullopt;
}

}  // namespace sohc
