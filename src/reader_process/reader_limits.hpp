// The bounds of one reader process. Each lies far above what any sound read
// of the four fields takes (measured on the costliest sound datasets: small
// chunks, the strongest deflate, many variables; see docs/performance.md),
// so that only a damaged or hostile dataset reaches it; a reader that does
// ends like any reader that dies.
#pragma once

namespace sohc {

struct reader_limits {
  // CPU time of the whole process. A kept reader gives way to a new one
  // once it has used half, so every run may use at least the other half.
  long long cpu_seconds;
  // Address space, in MiB: the libraries, the shared fields, the heap.
  long long address_space_mib;
};

inline constexpr reader_limits reader_bounds = {180, 4096};

}  // namespace sohc
