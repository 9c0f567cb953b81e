/*
 * Turns the text of a shard or block choice into numbers and cuts the directory list by them. The
 * parsers refuse a zero count or size with usage_error, and the cutting functions rely on that:
 * one steps by the count, the other divides by the size. For "slurm" the numbers come from the
 * environment through the lookup the caller passes in. The texts of a share come from the same
 * numbers, so a summary records the part that was cut.
 */
#include "batch/shard.hpp"

#include <algorithm>
#include <charconv>

#include "batch/directory_list.hpp"
#include "batch/usage_error.hpp"
#include "common/shown_text.hpp"
#include "summary/summary_cells.hpp"

namespace sohc::batch {
namespace {

// The most shares, the largest block and the last block's index: every
// directory of the longest list its own share or block, no more; so that
// no arithmetic on them overflows.
constexpr std::size_t most_parts = most_list_lines;

std::string most_parts_text() {
  return std::to_string(most_parts);
}

// A whole decimal number up to most_parts and nothing else around it.
bool parse_count(std::string_view text, std::size_t& value) {
  // Stopping short of the end refuses "3x", and from_chars itself takes no leading space or plus
  // sign. The value may already be overwritten when this returns false, so callers must not use it
  // then.
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end && value <= most_parts;
}

// The option only names the culprit in the message; the number is read alike for both.
std::size_t slurm_number(const environment& lookup, const char* name,
                         const char* option = "--shard") {
  const char* text = lookup(name);
  if (text == nullptr) {
    throw usage_error(std::string(option) + " slurm: " + name +
                      " is not set (not a task of a Slurm job array?)");
  }
  std::size_t value = 0;
  if (!parse_count(text, value)) {
    throw usage_error(std::string(option) + " slurm: " + name + " is not a number from 0 to " +
                      most_parts_text() + ": " + shown_text(text));
  }
  return value;
}

shard slurm_shard(const environment& lookup) {
  const std::size_t id = slurm_number(lookup, "SLURM_ARRAY_TASK_ID");
  const std::size_t min = slurm_number(lookup, "SLURM_ARRAY_TASK_MIN");
  const std::size_t count = slurm_number(lookup, "SLURM_ARRAY_TASK_COUNT");
  const std::size_t step = lookup("SLURM_ARRAY_TASK_STEP") != nullptr
                               ? slurm_number(lookup, "SLURM_ARRAY_TASK_STEP")
                               : 1;
  // The order matters: id < min keeps the unsigned subtraction from wrapping, and step == 0 keeps
  // the remainder from dividing by zero. With min 1, step 2 and count 3, tasks 1, 3 and 5 become
  // shares 0, 1 and 2; task 4 is off the step and task 7 is past the count.
  if (id < min || step == 0 || (id - min) % step != 0 || (id - min) / step >= count) {
    throw usage_error("--shard slurm: task " + std::to_string(id) + " is not one of the array's " +
                      std::to_string(count) + " tasks");
  }
  return {(id - min) / step, count};
}

}  // namespace

shard parse_shard(std::string_view text, const environment& lookup) {
  if (text == "slurm") return slurm_shard(lookup);
  const std::size_t slash = text.find('/');
  shard share;
  if (slash == std::string_view::npos || !parse_count(text.substr(0, slash), share.index) ||
      !parse_count(text.substr(slash + 1), share.count) || share.count == 0 ||
      share.index >= share.count) {
    throw usage_error("--shard: expected K/N with 0 <= K < N <= " + most_parts_text() +
                      ", or slurm: " + shown_text(text));
  }
  return share;
}

block parse_block(std::string_view text, const environment& lookup) {
  const std::size_t colon = text.find(':');
  block taken;
  const std::string_view index = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  const bool sized = colon != std::string_view::npos &&
                     parse_count(text.substr(0, colon), taken.size) && taken.size > 0;
  // The task id is the block's index as it stands, without taking off the array's minimum:
  // "20:slurm" in task 3 takes places 60 to 79, and block 0 needs a task 0.
  if (sized && index == "slurm") {
    taken.index = slurm_number(lookup, "SLURM_ARRAY_TASK_ID", "--block");
    return taken;
  }
  if (!sized || !parse_count(index, taken.index)) {
    throw usage_error("--block: expected SIZE:INDEX with 1 <= SIZE <= " + most_parts_text() +
                      " and 0 <= INDEX <= " + most_parts_text() +
                      ", or SIZE:slurm: " + shown_text(text));
  }
  return taken;
}

std::vector<std::string> take_block(const std::vector<std::string>& list, block taken) {
  // Blocks before this one cover the list already: nothing is left (and
  // nothing overflows, whatever the size).
  if (taken.index >= list.size() / taken.size + (list.size() % taken.size != 0 ? 1 : 0)) {
    return {};
  }
  // With 45 directories and size 20 there are 3 blocks: index 2 takes places 40 to 44, and index 3
  // has returned above.
  const std::size_t first = taken.index * taken.size;
  const std::size_t end = std::min(list.size(), first + taken.size);
  return {list.begin() + static_cast<std::ptrdiff_t>(first),
          list.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::string share_text(block taken) {
  return block_share_cell(taken.size, taken.index);
}

std::string share_text(shard share) {
  return shard_share_cell(share.index, share.count);
}

std::vector<std::string> take_share(const std::vector<std::string>& list, shard share) {
  std::vector<std::string> taken;
  // A share whose index is past the end of a short list is empty.
  for (std::size_t k = share.index; k < list.size(); k += share.count) taken.push_back(list[k]);
  return taken;
}

}  // namespace sohc::batch
