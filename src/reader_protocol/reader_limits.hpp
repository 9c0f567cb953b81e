// The bounds of one run's reader. Each lies far above what any sound read
// of the four fields takes (measured on the costliest sound datasets: small
// chunks, the strongest deflate, many variables; see docs/performance.md),
// so that only a damaged or hostile dataset reaches it; a reader that does
// ends like any reader that dies.
#pragma once

#include <cstdint>

namespace sohc {

struct reader_limits {
  // CPU time of a run's process.
  std::int64_t cpu_seconds;
  // Its address space, in MiB: the libraries, the shared fields, the heap.
  std::int64_t address_space_mib;
  // Wall-clock time from the start of a run to its last report: a reader
  // blocked for ever uses no CPU time, and its owner waits no longer.
  std::int64_t wall_seconds;
};

inline constexpr reader_limits reader_bounds = {
    .cpu_seconds = 180, .address_space_mib = 4096, .wall_seconds = 180};

}  // namespace sohc
