// The line of each step: operation word, detail, the library's text.
#include "reader/dataset_failure.hpp"

#include <gtest/gtest.h>

#include "common/exit_status.hpp"

namespace sohc {
namespace {

// Each call ends its process, so EXPECT_EXIT runs it in a child and matches that child's status
// and standard error; the anchors leave no room for further output.
TEST(ReportDatasetFailureDeathTest, WritesTheStepsLineAndEndsWithStatusThree) {
  EXPECT_EXIT(
      report_dataset_failure(dataset_step::open, "No such file or directory", "sohc_all.nc", 0),
      ::testing::ExitedWithCode(code_of(exit_status::dataset_failure)),
      "^ncopen: filename \"sohc_all.nc\": No such file or directory\n$");
  // The look-up's line carries the id, 65536, and not the path.
  EXPECT_EXIT(report_dataset_failure(dataset_step::lookup, "NetCDF: Variable not found",
                                     "sohc_all.nc", 65536),
              ::testing::ExitedWithCode(code_of(exit_status::dataset_failure)),
              "^ncvarid: ncid 65536: NetCDF: Variable not found\n$");
  // Neither path nor id appears here; the plus is escaped because the pattern is a regular
  // expression.
  EXPECT_EXIT(
      report_dataset_failure(dataset_step::read, "NetCDF: Start+count exceeds dimension bound",
                             "sohc_all.nc", 65536),
      ::testing::ExitedWithCode(code_of(exit_status::dataset_failure)),
      "^NCVGT: : NetCDF: Start\\+count exceeds dimension bound\n$");
}

}  // namespace
}  // namespace sohc
