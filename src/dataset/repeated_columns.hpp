// Grids that store the start of their longitudes again at their end, so
// that a region counts each point once: a stored cyclic column (0 ... 360,
// the first longitude again plus 360), or the two columns of a cyclic halo
// that some ocean models keep (the last two the first two again). Such
// trailing columns are left out of every region found.
#pragma once

#include <array>
#include <cstddef>

#include "dataset/region_bounds.hpp"

namespace sohc {

// The most trailing columns that may repeat leading ones.
inline constexpr std::size_t widest_repeat = 2;

// Whether a point's longitude `later` is `earlier` again on the globe: the
// same, or a circle on either way as the coordinate's precision holds the
// sum. Exact: a grid's repeated column is its first one copied.
bool same_longitude(double earlier, double later, coordinate_precision precision);

// How many of `columns` trailing columns are left out, where repeats[h - 1]
// tells whether the last h columns repeat the first h: the widest that do,
// at most half the columns (the rest still holding what they repeat); 0
// where none do.
std::size_t repeated_columns(std::size_t columns, const std::array<bool, widest_repeat>& repeats);

}  // namespace sohc
