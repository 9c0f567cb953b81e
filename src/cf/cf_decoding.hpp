// Decoding as the CF conventions define it: the attributes that mark values
// missing (_FillValue, missing_value, valid_min, valid_max, valid_range)
// hold packed values and are compared with the raw ones; a value left is
// unpacked in double precision and rounded once to single precision, each
// attribute applied only where the variable declares it (an absent one is
// no operation, so a stored -0.0 stays -0.0). Text in, rules out: the
// dataset layer reads the attributes and applies what this decides.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/grid.hpp"

namespace sohc {

// The most values of missing_value taken.
inline constexpr std::size_t most_missing_values = 16;

// How a raw value becomes the field's.
struct cf_decoding {
  std::optional<double> scale_factor;
  std::optional<double> add_offset;
  std::vector<double> missing;  // _FillValue and every missing_value
  double valid_min = -INFINITY;
  double valid_max = INFINITY;

  float decoded(double raw) const {
    if (std::isnan(raw) || raw < valid_min || raw > valid_max ||
        std::find(missing.begin(), missing.end(), raw) != missing.end()) {
      return missing_value;
    }
    double value = raw;
    if (scale_factor) value = value * *scale_factor;
    if (add_offset) value = value + *add_offset;
    const auto single = static_cast<float>(value);
    return std::isnan(single) ? missing_value : single;
  }

  // The value in double precision, not rounded to single: NaN where it is
  // missing (a quantity read beside a field, a cell's area).
  double decoded_exactly(double raw) const {
    if (std::isnan(raw) || raw < valid_min || raw > valid_max ||
        std::find(missing.begin(), missing.end(), raw) != missing.end()) {
      return NAN;
    }
    double value = raw;
    if (scale_factor) value = value * *scale_factor;
    if (add_offset) value = value + *add_offset;
    return value;
  }
};

// A variable's numeric attribute: its first values, at most `most`; none
// where it has no such attribute.
using numeric_attribute = std::function<std::vector<double>(const char* name, std::size_t most)>;

// Whether the variable's raw values are floats (else they are read as
// doubles).
enum class raw_values { floats, doubles };

// The decoding the variable's attributes declare.
cf_decoding decoding_declared(const numeric_attribute& attribute, raw_values raw);

// The reason an attribute that decoding takes, declared by the variable
// `variable`, cannot be applied as the CF conventions say (text, too many
// or too few values, NaN), or nothing. `declares` tells whether the
// variable has an attribute of that name at all. Left out where unusable,
// it would pass packed or missing values off as the field's.
std::optional<std::string> undecodable(const char* variable,
                                       const std::function<bool(const char* name)>& declares,
                                       const numeric_attribute& attribute);

}  // namespace sohc
