// What the reader may still do once confined. The reader program, which
// never opens a dataset, writes no file and keeps no core; each run's
// process, forked from it, confines itself further before it opens its
// dataset: it may read its own files and the libraries' plugins, seek,
// stat and map them, allocate memory and use CPU time within its bounds,
// write its reports to one descriptor, and end.
#pragma once

#include <linux/filter.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader_protocol/reader_limits.hpp"

namespace sohc {

// Which tool, if any, the build lets stand between the reader and the
// kernel (a build-time choice, SOHC_READER_CHECKED_BY): the sanitizers'
// runtime reserves terabytes of address space, so no address-space bound
// is set under it; valgrind runs no filtered process, so neither that
// bound nor the system-call filter is set under it. Shipped builds have
// every layer.
enum class reader_checker { none, sanitizers, valgrind };
#if defined(SOHC_READER_CHECKED_BY_VALGRIND)
inline constexpr reader_checker reader_checked_by = reader_checker::valgrind;
#elif defined(SOHC_READER_CHECKED_BY_SANITIZERS)
inline constexpr reader_checker reader_checked_by = reader_checker::sanitizers;
#else
inline constexpr reader_checker reader_checked_by = reader_checker::none;
#endif

// What could not be done, when a reader cannot be confined as the
// platform allows.
struct confinement_failure {
  int error_number;
  const char* what;
};

// The allowlist of system calls of a run's process: made once, in the
// reader program, as the kernel's program for it, and loaded by every run.
// Every call outside it fails with EPERM without running; writes only go
// to run_report_descriptor.
class call_filter {
 public:
  // The allowlist, or none where the kernel offers no seccomp system call
  // or the build leaves it to valgrind.
  static call_filter for_runs();

  // Loads it on the calling process for good (which must have the
  // no-new-privileges bit): 0, or the error number.
  int load() const;

  // Loads on the reader program, before any run, a filter that allows
  // every call: a process's first filter is the one that costs (the kernel
  // then sets up its speculation mitigations, some 0.15 to 0.35 ms), so it
  // is paid once here and each run, forked from the program, only stacks
  // its own. A call passes only where every filter allows it: the run's
  // allowlist decides alone, as it would on its own. 0, or the error
  // number; nothing where the allowlist is not loaded either.
  int load_base() const;

 private:
  // Whether the platform and the build have the filter loaded at all.
  enum class use { none, loaded };
  call_filter(std::vector<sock_filter> program, use used)
      : program_(std::move(program)), use_(used) {}
  std::vector<sock_filter> program_;  // empty when it could not be made
  use use_;
};

// The reader program's own bounds, before it serves any run: no file may
// grow, no core be left, no privilege be gained; and `filter`'s base.
std::optional<confinement_failure> confine_reader_program(const call_filter& filter);

struct run_confinement {
  reader_limits limits;
  // The run's files in the working directory.
  std::span<const std::string_view> files;
  const call_filter* filter;
};

// Confines the calling run's process for good, in layers, each of which
// holds where the next cannot be had:
// - resource limits: no file may grow, no process start, no core file be
//   left; CPU time and address space within the limits;
// - file rules (file_rules.hpp): no file can be opened but the run's own
//   (the filter plugins are loaded and registered before any run);
// - the system-call filter.
// Nothing when every layer the platform offers is in force.
std::optional<confinement_failure> confine_run(const run_confinement& confinement);

}  // namespace sohc
