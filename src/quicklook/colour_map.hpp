// The figure's colour maps, both perceptually uniform and safe for the
// common forms of colour blindness: viridis (sequential), and the smooth
// cool-to-warm map (diverging, blue through near-white to red), each field
// taking the one its values call for (field_colouring.hpp). Missing points and non-finite values
// get colours that neither map takes.
#pragma once

#include <array>
#include <cstdint>

namespace sohc::quicklook {

// How a figure colours a field: with a sequential map, or with a diverging
// one centred on zero, for an anomaly.
enum class colour_map_kind { sequential, diverging };

struct rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  bool operator==(const rgb&) const = default;
};

// 256 colours from the bottom of the map (index 0) to its top (255).
using colour_table = std::array<rgb, 256>;
const colour_table& colour_table_of(colour_map_kind kind);

inline constexpr rgb missing_colour = {96, 96, 96};      // a neutral grey
inline constexpr rgb non_finite_colour = {255, 0, 255};  // magenta
// The mark of a field that holds what sohc_stats does not expect.
inline constexpr rgb notes_colour = {230, 159, 0};  // orange

}  // namespace sohc::quicklook
