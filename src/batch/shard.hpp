// Parts of the directory list for parts of a job. One of N interleaved
// shares: share K takes the directories at places K, K + N, K + 2N, ...
// (0-based), so shares are even in size whatever the order of the list;
// or one block of a fixed size, for the tasks of a job array.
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

// One block of the list: the directories at places index * size to
// index * size + size - 1 (0-based; fewer at the end of the list, none
// beyond it). A block depends only on its index and size, never on which
// other blocks are run: a task of a job array that is run again, alone or
// with others, takes the same directories, and the blocks of all tasks,
// joined in task order, are the list in its order.
struct block {
  std::size_t size = 1;
  std::size_t index = 0;
};

// "SIZE:INDEX", INDEX a number or "slurm": this Slurm array task's id
// (SLURM_ARRAY_TASK_ID). Throws usage_error.
block parse_block(std::string_view text, const environment& lookup);

std::vector<std::string> take_block(const std::vector<std::string>& list, block taken);

// The part of the list a batch takes, as its summary records it
// (summary/summary_cells.hpp: the whole list, "block 20:3" or "shard 2/5").
std::string share_text(block taken);
std::string share_text(shard share);

}  // namespace sohc::batch
