// Shared constants and types of the tool: the grid, the missing-value marker,
// one field's buffer and the six statistics of a field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sohc {

// Extent of the grid along x (fastest varying) and y.
inline constexpr std::int32_t nx = 641;
inline constexpr std::int32_t ny = 241;
inline constexpr std::int32_t grid_points = nx * ny;

// The dataset holds four fields: ohc, sst, ssha and omld.
inline constexpr std::size_t field_count = 4;

// A point whose value equals this marker in single precision is missing.
inline constexpr float missing_value = -999.0F;

// One field in storage order: point (i, j), 1-based, is element (j-1)*nx + (i-1).
using field_grid = std::array<float, grid_points>;

// The six statistics of one field, in record order.
struct field_stats {
  std::int32_t valid_count;
  std::int32_t outlier_count;
  double std_dev;
  double mean;
  float min_value;
  float max_value;
};

}  // namespace sohc
