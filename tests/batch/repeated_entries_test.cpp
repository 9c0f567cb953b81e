// The entries of a list that name one directory or dataset file, however
// they name it:
// refused with the first two places, as the user counts them.
#include "batch/repeated_entries.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/usage_error.hpp"
#include "scratch_dir.hpp"

namespace sohc::batch {
namespace {

namespace fs = std::filesystem;

// What refusing the list says, or "" when the list is taken.
std::string refusal(const std::vector<std::string>& entries) {
  try {
    refuse_repeated_entries(entries);
  } catch (const usage_error& e) {
    return e.what();
  }
  return {};
}

TEST(RepeatedEntries, EntriesReachingOneDirectoryAreRefusedWithTheirPlaces) {
  const testing::scratch_dir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_symlink(dir / "a", dir / "link to a");
  testing::write_file(dir / "file", "");
  const std::string a = (dir / "a").string();
  const std::string b = (dir / "b").string();
  const std::string none = (dir / "none").string();
  const std::string file = (dir / "file").string();
  const std::string same = " name the same directory: a batch runs each directory once";
  const std::string same_file = " name the same dataset file: a batch reads each dataset file once";
  const auto entry = [](int place, const std::string& name) {
    return "entry " + std::to_string(place) + " (\"" + name + "\")";
  };
  const struct {
    std::string name;
    std::vector<std::string> entries;
    std::string refused;  // "" when taken
  } cases[] = {
      {"two directories", {a, b}, ""},
      {"one name twice", {a, a}, entry(1, a) + " and " + entry(2, a) + same},
      {"through ./",
       {a, dir.path().string() + "/./a"},
       entry(1, a) + " and " + entry(2, dir.path().string() + "/./a") + same},
      {"with a slash at the end",
       {b, a, a + "/"},
       entry(2, a) + " and " + entry(3, a + "/") + same},
      {"through a link",
       {(dir / "link to a").string(), b, a},
       entry(1, (dir / "link to a").string()) + " and " + entry(3, a) + same},
      {"through another directory",
       {a, b + "/../a"},
       entry(1, a) + " and " + entry(2, b + "/../a") + same},
      // The repeat the list shows first: b again before a again.
      {"the first repeat", {a, b, b, a}, entry(2, b) + " and " + entry(3, b) + same},
      // Not there: only the same text is known to be the same directory.
      {"not there, one name twice",
       {none, a, none},
       entry(1, none) + " and " + entry(3, none) + same},
      {"not there, two names", {none, dir.path().string() + "/./none"}, ""},
      // A dataset file is an entry as a directory is.
      {"a file, two names",
       {file, dir.path().string() + "/./file"},
       entry(1, file) + " and " + entry(2, dir.path().string() + "/./file") + same_file},
      {"a file twice", {file, b, file}, entry(1, file) + " and " + entry(3, file) + same_file},
      {"a repeat by text before one by directory",
       {none, a, none, a},
       entry(1, none) + " and " + entry(3, none) + same},
      {"none", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.entries), c.refused);
  }
}

}  // namespace
}  // namespace sohc::batch
