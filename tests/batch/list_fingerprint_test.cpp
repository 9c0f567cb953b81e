// The fingerprint a summary keeps of its list: its length and the SHA-256
// of its names each followed by a line feed, as sha256sum sees a list file.
#include "batch/list_fingerprint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "summary/summary_cells.hpp"

namespace sohc::batch {
namespace {

TEST(ListFingerprint, TheListsLengthAndTheDigestOfItsLines) {
  const std::string fingerprint = list_fingerprint({"a", "b"});
  // printf 'a\nb\n' | sha256sum
  EXPECT_EQ(fingerprint,
            "2:sha256:911169ddaaf146aff539f58c26c489af3b892dff0fe283c1c264c65ae5aa59a2");
  EXPECT_TRUE(is_list_cell(fingerprint));
  EXPECT_NE(list_fingerprint({"b", "a"}), fingerprint);
  EXPECT_NE(list_fingerprint({"a", "b", "c"}), fingerprint);
  EXPECT_TRUE(is_list_cell(list_fingerprint({})));
  for (const char* text :
       {"", "2",
        "2:sha256:", "02:sha256:911169ddaaf146aff539f58c26c489af3b892dff0fe283c1c264c65ae5aa59a2",
        "2:sha256:911169DDAAF146AFF539F58C26C489AF3B892DFF0FE283C1C264C65AE5AA59A2",
        "2:md5:911169ddaaf146aff539f58c26c489af3b892dff0fe283c1c264c65ae5aa59a2"}) {
    EXPECT_FALSE(is_list_cell(text)) << text;
  }
}

}  // namespace
}  // namespace sohc::batch
