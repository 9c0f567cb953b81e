// Where an entry's outputs go under --outputs: a place that tells the
// entry's text, never inside another entry's outputs, never outside.
#include "batch/entry_location.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sohc::batch {
namespace {

TEST(EntryLocation, EachEntryHasAPlaceOfItsOwnBelowTheOutputs) {
  const struct {
    const char* entry;
    const char* place;
  } cases[] = {
      {"run01", "run01"},
      {"./run01//2003-05/", "run01/2003-05"},
      {".", ""},
      {"/archive/tos_185001.nc", "%2F/archive/tos_185001.nc"},
      {"../elsewhere", "%2E./elsewhere"},
      {"a/../b", "a/%2E./b"},
      {"...", "..."},
      {"100%", "100%25"},
      {"%2F", "%252F"},
      // The names a run writes: no entry's place is one of them, so none
      // lies inside another entry's outputs.
      {"data", "%64ata"},
      {"fort.91", "%66ort.91"},
      {"run01/fort.94", "run01/%66ort.94"},
      {"sohc_all_quicklook.png", "%73ohc_all_quicklook.png"},
      {"fort.95", "fort.95"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_place_of(c.entry), c.place) << c.entry;
  }
}

}  // namespace
}  // namespace sohc::batch
