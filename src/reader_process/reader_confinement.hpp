// What the reader process may still do once it is confined: read its
// datasets and the libraries' files, seek, stat and map them, allocate
// memory within its bound, use CPU time within its bound, write its
// reports to one descriptor, and end.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "reader_process/reader_limits.hpp"

namespace sohc {

// What could not be done, when the reader cannot be confined as the
// platform allows.
struct confinement_failure {
  int error_number;
  const char* what;
};

// Confines the calling process for good, in layers, each of which holds
// where the next cannot be had:
// - resource limits: no file may grow, no process start, no core file be
//   left; CPU time and address space within `limits` (the address space
//   left unbounded under the sanitizers and valgrind, whose own memory it
//   would take);
// - `file_rules` (file_rules.hpp, none where the kernel has no Landlock),
//   widened to the plugin directories: no other file can be opened;
// - a seccomp filter: every system call outside the allowlist fails with
//   EPERM without running (left out where the kernel, or valgrind, offers
//   no seccomp system call). Writes are allowed on `report_descriptor`.
// Returns nothing when every layer the platform offers is in force.
std::optional<confinement_failure> confine_reader_process(
    const reader_limits& limits, int file_rules, std::span<const std::string> plugin_directories,
    int report_descriptor);

}  // namespace sohc
