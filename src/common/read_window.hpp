// The block of a variable that a run reads.
#pragma once

#include <array>
#include <cstdint>

namespace sohc {

// 1-based start indices and extents, fastest-varying dimension first.
struct read_window {
  std::array<std::int32_t, 3> start;
  std::array<std::int32_t, 3> extent;
};

}  // namespace sohc
