// SHA-256 as FIPS 180-4 gives it: its own examples, and lengths about the
// edges of the padding, whole and in pieces across a block's edge.
#include "batch/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sohc::batch {
namespace {

TEST(Sha256, KnownDigests) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    sha256 whole;
    whole.add(c.text);
    EXPECT_EQ(whole.hex_digest(), c.digest);
    // The same bytes in pieces of every size across a block's edge.
    sha256 pieces;
    for (std::size_t at = 0, size = 1; at < c.text.size(); at += size, size = size % 70 + 1) {
      pieces.add(std::string_view(c.text).substr(at, size));
    }
    EXPECT_EQ(pieces.hex_digest(), c.digest);
  }
}

}  // namespace
}  // namespace sohc::batch
