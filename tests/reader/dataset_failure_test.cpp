// The line of each step: operation word, detail, the library's text.
#include "reader/dataset_failure.hpp"

#include <gtest/gtest.h>

namespace sohc {
namespace {

TEST(DatasetFailureLine, NamesTheStepAsTheToolAlwaysHas) {
  const struct {
    dataset_step step;
    const char* text;
    // Shows only in the look-up's line: the open's detail is the file name, and the read's is
    // empty, hence "NCVGT: : " with nothing between its colons.
    int dataset_id;
    const char* line;
  } cases[] = {
      {dataset_step::open, "No such file or directory", 0,
       "ncopen: filename \"sohc_all.nc\": No such file or directory"},
      {dataset_step::lookup, "NetCDF: Variable not found", 65536,
       "ncvarid: ncid 65536: NetCDF: Variable not found"},
      {dataset_step::read, "NetCDF: Start+count exceeds dimension bound", 65536,
       "NCVGT: : NetCDF: Start+count exceeds dimension bound"},
  };
  // Every step is given the file name, so the exact match also checks that look-up and read leave
  // it out.
  for (const auto& c : cases) {
    EXPECT_EQ(dataset_failure_line(c.step, c.text, "sohc_all.nc", c.dataset_id), c.line);
  }
}

}  // namespace
}  // namespace sohc
