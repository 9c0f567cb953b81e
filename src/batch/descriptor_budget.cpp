#include "batch/descriptor_budget.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "batch/worker_pool.hpp"

namespace sohc::batch {
namespace {

// Room for the files the libraries open while the batch runs (a font, a
// locale's tables), on top of what the pool holds.
constexpr std::size_t descriptors_to_spare = 8;
// Where /proc is not mounted, descriptors are counted one number at a
// time, up to this many.
constexpr std::size_t most_numbers_probed = 65536;

std::size_t limit_value(rlim_t value) {
  return value == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(value);
}

// The descriptors open in this process now.
std::size_t open_descriptors(std::size_t limit) {
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(listing);
    return count - 1;  // the listing's own
  }
  std::size_t count = 0;
  for (std::size_t number = 0; number < std::min(limit, most_numbers_probed); ++number) {
    if (::fcntl(static_cast<int>(number), F_GETFD) != -1) ++count;
  }
  return count;
}

}  // namespace

run_budget fit_runs_to_descriptors(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {.runs = wanted, .limit = SIZE_MAX};
  const std::size_t fixed = open_descriptors(limit_value(limit.rlim_cur)) +
                            descriptors_besides_workers + descriptors_to_spare;
  const std::size_t needed = fixed + wanted * descriptors_per_worker;
  if (needed > limit_value(limit.rlim_cur) && limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = static_cast<rlim_t>(std::min(needed, limit_value(limit.rlim_max)));
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const std::size_t soft = limit_value(limit.rlim_cur);
  const std::size_t runs = soft > fixed ? (soft - fixed) / descriptors_per_worker : 0;
  return {.runs = std::min(wanted, runs), .limit = soft};
}

}  // namespace sohc::batch
