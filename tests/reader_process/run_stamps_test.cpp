// A run's files are stamped as the run found them only where each stayed
// one and the same, unchanged, from its open to the end of the run.
#include "reader_process/run_stamps.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "scratch_dir.hpp"

namespace sohc {
namespace {

namespace fs = std::filesystem;

TEST(RunStamps, OnlyFilesUnchangedWhileTheRunReadThemAreStamped) {
  struct change_case {
    const char* name;
    std::function<void(const fs::path&)> change;  // between the open and the end
    bool stamped;
  };
  const change_case cases[] = {
      {"unchanged", [](const fs::path&) {}, true},
      {"written meanwhile", [](const fs::path& file) { testing::write_file(file, "more\n"); },
       false},
      {"another file put at its name",
       [](const fs::path& file) {
         testing::write_file(file.string() + ".new", "other\n");
         fs::rename(file.string() + ".new", file);
       },
       false},
      {"gone", [](const fs::path& file) { fs::remove(file); }, false},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::scratch_dir dir;
    const fs::path file = dir / "sohc_all.nc";
    testing::write_file(file, "data\n");
    run_stamps stamps;
    stamps.open(file.string());
    c.change(file);
    auto memory = std::make_unique<reader_memory>();
    memory->stamp_count = 99;
    stamps.record(*memory);
    ASSERT_EQ(memory->stamp_count, c.stamped ? 1U : 0U);
    if (!c.stamped) continue;
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(memory->stamps[0], stamp_from(status));
  }
  // A name that could not be opened leaves the run unstamped.
  run_stamps stamps;
  stamps.open("/nonexistent/sohc_all.nc");
  auto memory = std::make_unique<reader_memory>();
  stamps.record(*memory);
  EXPECT_EQ(memory->stamp_count, 0U);
}

}  // namespace
}  // namespace sohc
