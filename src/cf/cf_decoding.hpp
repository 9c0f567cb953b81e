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

  // Whether the attributes mark the raw value missing (or it is NaN).
  bool marks_missing(double raw) const {
    return std::isnan(raw) || raw < valid_min || raw > valid_max ||
           std::find(missing.begin(), missing.end(), raw) != missing.end();
  }

  // A raw value the attributes do not mark missing, unpacked in double
  // precision.
  double unpacked(double raw) const {
    double value = raw;
    if (scale_factor) value = value * *scale_factor;
    if (add_offset) value = value + *add_offset;
    return value;
  }

  float decoded(double raw) const {
    if (marks_missing(raw)) return missing_value;
    const auto single = static_cast<float>(unpacked(raw));
    return std::isnan(single) ? missing_value : single;
  }

  // Whether a raw value that the attributes do not mark missing decodes to
  // missing_value itself, which the statistics count missing all the same.
  bool valid_at_marker(double raw) const {
    return !marks_missing(raw) && static_cast<float>(unpacked(raw)) == missing_value;
  }

  // The value in double precision, not rounded to single: NaN where it is
  // missing (a quantity read beside a field, a cell's area).
  double decoded_exactly(double raw) const {
    if (marks_missing(raw)) return NAN;
    return unpacked(raw);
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

// Whether decoding leaves every value of the variable as it is stored, NaN
// aside: it declares none of the attributes decoding takes, or only a
// _FillValue and a missing_value whose every value, in the variable's raw
// type, is missing_value itself (as sohc_stats's own datasets declare it).
// `declares` tells whether the variable has an attribute of that name.
bool leaves_values_as_stored(const std::function<bool(const char* name)>& declares,
                             const numeric_attribute& attribute, raw_values raw);

// The reason an attribute that decoding takes, declared by the variable
// `variable`, cannot be applied as the CF conventions say (text, too many
// or too few values, NaN), or nothing. `declares` tells whether the
// variable has an attribute of that name at all. Left out where unusable,
// it would pass packed or missing values off as the field's.
std::optional<std::string> undecodable(const char* variable,
                                       const std::function<bool(const char* name)>& declares,
                                       const numeric_attribute& attribute);

}  // namespace sohc
