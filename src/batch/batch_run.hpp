// One batch: every directory run as sohc_stats would run there, the
// progress shown, the summary written, the batch's exit status returned.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sohc::batch {

struct batch_request {
  std::vector<std::string> directories;
  std::size_t jobs = 1;
  std::chrono::duration<double> timeout{300};
  std::optional<std::string> summary_path;
  bool draw_figures = false;
};

inline constexpr int every_directory_succeeded = 0;
inline constexpr int some_directory_failed = 1;

// 0 when every directory succeeded, 1 when any failed. A summary file that
// cannot be created or written ends the process (status 2).
int run_batch(const batch_request& request);

}  // namespace sohc::batch
