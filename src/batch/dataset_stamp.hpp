// What tells one state of a directory's dataset from another: its length
// and the time it was last changed, as the summary records them, so that a
// resumed batch can tell a dataset unchanged since its run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sohc::batch {

struct dataset_stamp {
  std::uint64_t bytes;
  std::string modified;  // UTC to the nanosecond: "2026-12-15T19:47:07.123456789Z"

  bool operator==(const dataset_stamp&) const = default;
};

// The stamp of the dataset at `path` (taken relative to the directory
// `start`); nothing when there is no file to stamp.
std::optional<dataset_stamp> stamp_of(int start, const std::string& path);

}  // namespace sohc::batch
