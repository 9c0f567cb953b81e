// A batch resumed from the summary of a large archive that failed: the
// summary is read a block at a time and nothing of its failures is kept, so
// resuming costs the memory of a fresh run, not of the summary.
#include "batch/resumption.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "batch/summary_table.hpp"
#include "scratch_dir.hpp"
#include "summary/summary_columns.hpp"

namespace sohc::batch {
namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

TEST(Resumption, AFailingArchiveIsResumedInTheMemoryOfABlock) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory and faults its own pages";
#endif
  constexpr std::size_t directories = 20'000;
  const testing::scratch_dir dir;
  batch_request request{.directories = {},
                        .origin = {.list = "20000:sha256:0", .share = "all", .reading = ""},
                        .reading = default_reading(),
                        .outputs = run_outputs::statistics_and_dumps,
                        .outputs_directory = std::nullopt,
                        .jobs = 1,
                        .timeout = std::chrono::seconds(300),
                        .summary_path = (dir / "summary.csv").string(),
                        .figures = figure_drawing::none,
                        .earlier = earlier_summary::resumed,
                        .stop = nullptr};
  directory_outcome failure;
  failure.code = 3;
  failure.diagnostic = "ncopen: filename \"sohc_all.nc\": No such file or directory";
  std::string summary(summary_header_row);
  for (std::size_t k = 0; k < directories; ++k) {
    request.directories.push_back("run" + std::to_string(k));
    summary += summary_rows(request.directories.back(), failure, request.reading, request.origin);
  }
  testing::write_file(*request.summary_path, summary);
  const long summary_pages = static_cast<long>(summary.size() / 4096);
  summary = {};

  const long before = minor_faults();
  const kept_rows kept = rows_to_keep(request);
  const long faults = minor_faults() - before;
  EXPECT_TRUE(kept.rows.empty());
  EXPECT_TRUE(kept.run_again.empty());
  // Held whole, the summary alone would fault in each of its pages (some
  // 3,000); a block and the list's places are some 500.
  EXPECT_LT(faults, summary_pages / 2) << "of a summary of " << summary_pages << " pages";
}

}  // namespace
}  // namespace sohc::batch
