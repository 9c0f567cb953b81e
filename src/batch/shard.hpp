// One of N interleaved shares of the directory list: share K takes the
// directories at places K, K + N, K + 2N, ... (0-based), so shares are even
// in size whatever the order of the list.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sohc::batch {

struct shard {
  std::size_t index = 0;
  std::size_t count = 1;
};

// Looks up an environment variable; nullptr when it is not set.
using environment = std::function<const char*(const char*)>;

// "K/N", or "slurm": the share of this task of a Slurm job array, from
// SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT (and
// SLURM_ARRAY_TASK_STEP when the array has a step). Throws usage_error.
shard parse_shard(std::string_view text, const environment& lookup);

std::vector<std::string> take_share(const std::vector<std::string>& list, shard share);

}  // namespace sohc::batch
