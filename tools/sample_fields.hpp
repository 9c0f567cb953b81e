// The realistic sample fields: smooth in latitude with a little noise, in
// plausible units, and land points set to -999.0 in continent-like blocks
// (about a third of the grid). Deterministic on every machine.
#pragma once

#include <vector>

namespace sohc::sample {

struct sample_fields {
  std::vector<float> ohc;   // heat content, kJ/cm^2
  std::vector<float> sst;   // temperature, degrees C
  std::vector<float> ssha;  // height anomaly, m
  std::vector<float> omld;  // mixed-layer depth, m
};

inline constexpr double first_longitude = 30.0;  // degrees east
inline constexpr double first_latitude = -30.0;  // degrees north
inline constexpr double grid_step = 0.25;        // degrees, both directions

// Four fields of 241 rows of 641 values, x fastest.
sample_fields make_sample_fields();

}  // namespace sohc::sample
