// The runs at once that the batch's limit of open files can serve: each
// worker holds pipes in the batch, and a pipe that cannot be made would end
// the batch with its runs under way. So the batch fits its workers to the
// limit before any run starts, raising the limit first as far as the
// system allows it to.
#pragma once

#include <cstddef>

namespace sohc::batch {

struct run_budget {
  std::size_t runs;   // at once: `wanted`, or fewer when the limit allows no more
  std::size_t limit;  // of open files, as it is now
};

// Raises the process's limit of open files (its soft limit, up to the hard
// one) as far as `wanted` runs at once need, and says how many runs at once
// it serves besides the descriptors open now: 0 when not even one.
run_budget fit_runs_to_descriptors(std::size_t wanted);

}  // namespace sohc::batch
