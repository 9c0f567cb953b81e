// Which variables decoding leaves as they are stored (read then by
// sohc_stats's own calls), and which valid values it turns into the
// missing marker itself.
#include "cf/cf_decoding.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sohc {
namespace {

using attributes = std::map<std::string, std::vector<double>>;

// Plays a variable's attributes from a map: the first callback tells whether a name is declared,
// the second gives its numbers.
bool left_as_stored(const attributes& declared, raw_values raw = raw_values::floats) {
  return leaves_values_as_stored([&](const char* name) { return declared.contains(name); },
                                 [&](const char* name, std::size_t most) {
                                   const auto found = declared.find(name);
                                   // An undeclared name and a text attribute, held as an empty
                                   // list, both give no numbers; only the first callback tells
                                   // them apart.
                                   if (found == declared.end()) return std::vector<double>{};
                                   std::vector<double> values = found->second;
                                   // Keeps to the caller's limit. The check matters, as resizing a
                                   // shorter list would pad it with zeros.
                                   if (values.size() > most) values.resize(most);
                                   return values;
                                 },
                                 raw);
}

// The marker is -999. A scale of 1, an offset of 0 or a range wide enough to hold the marker still
// means decoding, though none would change an ordinary value.
TEST(CfDecoding, OnlyTheMarkerAsFillOrMissingValueLeavesValuesAsStored) {
  EXPECT_TRUE(left_as_stored({}));
  EXPECT_TRUE(left_as_stored({{"missing_value", {-999}}}));
  EXPECT_TRUE(left_as_stored({{"_FillValue", {-999}}, {"missing_value", {-999, -999}}}));
  EXPECT_TRUE(left_as_stored({{"_FillValue", {-999}}}, raw_values::doubles));
  EXPECT_FALSE(left_as_stored({{"_FillValue", {1e20}}}));
  EXPECT_FALSE(left_as_stored({{"missing_value", {-999, 1e20}}}));
  EXPECT_FALSE(left_as_stored({{"missing_value", {}}}));  // text: refused when decoded
  EXPECT_FALSE(left_as_stored({{"scale_factor", {1}}}));
  EXPECT_FALSE(left_as_stored({{"add_offset", {0}}}));
  EXPECT_FALSE(left_as_stored({{"valid_min", {-1e30}}}));
  EXPECT_FALSE(left_as_stored({{"valid_range", {-1e30, 1e30}}}));
}

TEST(CfDecoding, AValidValueAtTheMarkerIsTold) {
  cf_decoding packed;
  packed.scale_factor = 0.5;
  packed.add_offset = -1000;
  packed.missing = {-32767};
  EXPECT_TRUE(packed.valid_at_marker(2));  // 2 * 0.5 - 1000
  EXPECT_EQ(packed.decoded(2), -999.0F);
  EXPECT_FALSE(packed.valid_at_marker(-32767));  // the fill value: missing, as marked
  // 4 * 0.5 - 1000 is -998, one off the marker.
  EXPECT_FALSE(packed.valid_at_marker(4));
  // Without a scale or offset set, -999 decodes to itself, and 1e20 is the only missing value. The
  // first check must therefore come before `valid_min` is set, which turns the same value into a
  // missing one.
  cf_decoding filled;
  filled.missing = {1e20};
  EXPECT_TRUE(filled.valid_at_marker(-999));
  EXPECT_FALSE(filled.valid_at_marker(1e20));
  filled.valid_min = -500;
  EXPECT_FALSE(filled.valid_at_marker(-999));  // below the valid range: marked missing
}

}  // namespace
}  // namespace sohc
