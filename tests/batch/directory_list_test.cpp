// Lists as the batch reads them: the directories of a text list, and one
// line naming what is wrong with a list that is not one.
#include "batch/directory_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/usage_error.hpp"
#include "scratch_dir.hpp"

namespace sohc::batch {
namespace {

using namespace std::string_literals;

TEST(DirectoryList, ReadsOneDirectoryALineAndRefusesWhatIsNoList) {
  const struct {
    std::string name;
    std::string text;
    std::vector<std::string> directories;
    std::string refused;  // the message after the list's name, when it is refused
  } cases[] = {
      {"plain", "a\nb c\n", {"a", "b c"}, ""},
      {"no last line feed", "a\nb", {"a", "b"}, ""},
      {"CR LF and empty lines", "a\r\n\r\n\nb\r\n", {"a", "b"}, ""},
      {"a carriage return inside a name", "a\rb\n", {"a\rb"}, ""},
      {"empty", "", {}, ""},
      {"a NUL byte", "a\nb\0c\n"s, {}, ": line 2 holds a NUL byte"},
      {"the longest line", std::string(4095, 'x') + "\r\n", {std::string(4095, 'x')}, ""},
      {"a longer line",
       "a\n\n" + std::string(4096, 'x') + "\n",
       {},
       ": line 3 is longer than 4095 bytes"},
      {"a line of 5,000 bytes without an end",
       "a\n" + std::string(5000, 'x'),
       {},
       ": line 2 is longer than 4095 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::scratch_dir dir;
    testing::write_file(dir / "list", c.text);
    if (c.refused.empty()) {
      EXPECT_EQ(read_directory_list((dir / "list").string()), c.directories);
      continue;
    }
    try {
      read_directory_list((dir / "list").string());
      ADD_FAILURE() << "not refused";
    } catch (const usage_error& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with("the list \"" + (dir / "list").string() + '"' + c.refused))
          << what;
    }
  }
}

// The most lines a list may have, empty ones counted, and one more.
TEST(DirectoryList, RefusesAListOfMoreLinesThanItHolds) {
  const testing::scratch_dir dir;
  std::string text(most_list_lines - 1, '\n');
  text += "last\n";
  testing::write_file(dir / "list", text);
  EXPECT_EQ(read_directory_list((dir / "list").string()), std::vector<std::string>{"last"});
  testing::write_file(dir / "list", text + "\n");
  EXPECT_THROW(read_directory_list((dir / "list").string()), usage_error);
}

}  // namespace
}  // namespace sohc::batch
