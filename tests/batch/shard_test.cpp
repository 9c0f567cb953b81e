// Shares of a directory list: over all K of N, every directory exactly once,
// in list order within a share; from Slurm's array variables, the task's.
#include "batch/shard.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "batch/usage_error.hpp"

namespace sohc::batch {
namespace {

// Built with +=: GCC 12 warns (falsely) about "literal" + std::string here.
std::string joined(const char* head, std::size_t number, const char* tail = "",
                   std::size_t second = 0) {
  std::string text = head;
  text += std::to_string(number);
  if (*tail != '\0') {
    text += tail;
    text += std::to_string(second);
  }
  return text;
}

const environment no_environment = [](const char*) -> const char* { return nullptr; };

TEST(Shard, SharesCoverEveryListOnceAndInOrder) {
  for (std::size_t length = 0; length <= 13; ++length) {
    std::vector<std::string> list;
    for (std::size_t k = 0; k < length; ++k) list.push_back(joined("d", k));
    for (std::size_t count = 1; count <= 16; ++count) {
      std::map<std::string, int> seen;
      for (std::size_t index = 0; index < count; ++index) {
        const auto share =
            take_share(list, parse_shard(joined("", index, "/", count), no_environment));
        // Even shares: sizes differ by one at most.
        EXPECT_LE(share.size(), (length + count - 1) / count);
        EXPECT_GE(share.size(), length / count);
        for (std::size_t k = 1; k < share.size(); ++k) {
          EXPECT_LT(std::stoi(share[k - 1].substr(1)), std::stoi(share[k].substr(1)));
        }
        for (const auto& name : share) ++seen[name];
      }
      ASSERT_EQ(seen.size(), length) << length << " in " << count;
      for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
    }
  }
}

TEST(Shard, MalformedSharesAreUsageErrors) {
  for (const char* text : {"", "1", "/", "1/", "/3", "3/3", "4/3", "0/0", "-1/3", "1/-3", "a/b",
                           "1/3/5", " 1/3", "1/3 ", "Slurm"}) {
    EXPECT_THROW(parse_shard(text, no_environment), usage_error) << text;
  }
}

struct slurm_case {
  std::map<std::string, std::string> variables;
  bool valid;
  std::size_t index;
  std::size_t count;
};

TEST(Shard, SlurmArrayTasks) {
  const slurm_case cases[] = {
      {{{"SLURM_ARRAY_TASK_ID", "0"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       true,
       0,
       3},
      {{{"SLURM_ARRAY_TASK_ID", "7"},
        {"SLURM_ARRAY_TASK_MIN", "5"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       true,
       2,
       3},
      // --array=10-20:5 has tasks 10, 15, 20
      {{{"SLURM_ARRAY_TASK_ID", "15"},
        {"SLURM_ARRAY_TASK_MIN", "10"},
        {"SLURM_ARRAY_TASK_COUNT", "3"},
        {"SLURM_ARRAY_TASK_STEP", "5"}},
       true,
       1,
       3},
      {{{"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, false, 0, 0},
      {{{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       false,
       0,
       0},
      {{{"SLURM_ARRAY_TASK_ID", "x"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       false,
       0,
       0},
      {{{"SLURM_ARRAY_TASK_ID", "1"},
        {"SLURM_ARRAY_TASK_MIN", "2"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       false,
       0,
       0},
  };
  for (const slurm_case& c : cases) {
    const environment lookup = [&](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    if (!c.valid) {
      EXPECT_THROW(parse_shard("slurm", lookup), usage_error);
      continue;
    }
    const shard share = parse_shard("slurm", lookup);
    EXPECT_EQ(share.index, c.index);
    EXPECT_EQ(share.count, c.count);
  }
}

// Blocks of every size over lists of every length: the blocks in index
// order are the list in its order, each directory once; past the list's
// end a block is empty.
TEST(Block, BlocksInTaskOrderAreTheListInItsOrder) {
  for (std::size_t length = 0; length <= 23; ++length) {
    std::vector<std::string> list;
    for (std::size_t k = 0; k < length; ++k) list.push_back(joined("d", k));
    for (std::size_t size = 1; size <= 9; ++size) {
      std::vector<std::string> joined_blocks;
      const std::size_t blocks = (length + size - 1) / size;
      for (std::size_t index = 0; index < blocks + 2; ++index) {
        const auto part =
            take_block(list, parse_block(joined("", size, ":", index), no_environment));
        if (index >= blocks) {
          EXPECT_TRUE(part.empty());
        }
        EXPECT_LE(part.size(), size);
        joined_blocks.insert(joined_blocks.end(), part.begin(), part.end());
      }
      EXPECT_EQ(joined_blocks, list) << length << " in blocks of " << size;
    }
  }
}

// A Slurm array task's block depends on its id alone: run again in an
// array of other tasks (sbatch --array=3,7 after --array=0-9), tasks 3 and
// 7 take what they took the first time.
TEST(Block, ATaskRunAgainTakesTheSameBlock) {
  std::vector<std::string> list;
  for (std::size_t k = 0; k < 95; ++k) list.push_back(joined("d", k));
  const auto block_of = [&](const std::map<std::string, std::string>& variables) {
    const environment lookup = [&](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    };
    return take_block(list, parse_block("10:slurm", lookup));
  };
  for (const char* task : {"3", "7"}) {
    SCOPED_TRACE(task);
    const auto first = block_of({{"SLURM_ARRAY_TASK_ID", task},
                                 {"SLURM_ARRAY_TASK_MIN", "0"},
                                 {"SLURM_ARRAY_TASK_MAX", "9"},
                                 {"SLURM_ARRAY_TASK_COUNT", "10"}});
    const auto again = block_of({{"SLURM_ARRAY_TASK_ID", task},
                                 {"SLURM_ARRAY_TASK_MIN", "3"},
                                 {"SLURM_ARRAY_TASK_MAX", "7"},
                                 {"SLURM_ARRAY_TASK_COUNT", "2"}});
    ASSERT_EQ(first.size(), 10U);
    EXPECT_EQ(first.front(), joined("d", std::stoul(task) * 10));
    EXPECT_EQ(again, first);
  }
}

TEST(Block, MalformedBlocksAreUsageErrors) {
  for (const char* text : {"", "10", ":3", "10:", "0:3", "-1:3", "10:-1", "a:3", "10:b", "10:3:1",
                           " 10:3", "10:Slurm"}) {
    EXPECT_THROW(parse_block(text, no_environment), usage_error) << text;
  }
  EXPECT_THROW(parse_block("10:slurm", no_environment), usage_error) << "outside an array";
}

// Sizes, counts and indices at the edges of their range and of their type:
// the largest accepted take what they should without overflowing; one more,
// or a number past the type's range, is a usage error.
TEST(Block, SizesCountsAndIndicesAtTheEdges) {
  const std::vector<std::string> list = {"d0", "d1", "d2"};
  const struct {
    const char* block;
    std::vector<std::string> taken;
  } blocks[] = {
      {"10000000:0", list},
      {"10000000:10000000", {}},
      {"1:10000000", {}},
      {"2:1", {"d2"}},
  };
  for (const auto& c : blocks) {
    EXPECT_EQ(take_block(list, parse_block(c.block, no_environment)), c.taken) << c.block;
  }
  const struct {
    const char* shard;
    std::vector<std::string> taken;
  } shards[] = {
      {"0/10000000", {"d0"}},
      {"9999999/10000000", {}},
  };
  for (const auto& c : shards) {
    EXPECT_EQ(take_share(list, parse_shard(c.shard, no_environment)), c.taken) << c.shard;
  }
  for (const char* text : {"10000001:0", "1:10000001", "18446744073709551615:0",
                           "18446744073709551616:0", "1:18446744073709551615"}) {
    EXPECT_THROW(parse_block(text, no_environment), usage_error) << text;
  }
  for (const char* text :
       {"0/10000001", "18446744073709551614/18446744073709551615", "0/18446744073709551616"}) {
    EXPECT_THROW(parse_shard(text, no_environment), usage_error) << text;
  }
  const environment huge_task = [](const char* name) -> const char* {
    return std::string_view(name) == "SLURM_ARRAY_TASK_ID" ? "18446744073709551615" : "0";
  };
  EXPECT_THROW(parse_block("5:slurm", huge_task), usage_error);
}

}  // namespace
}  // namespace sohc::batch
