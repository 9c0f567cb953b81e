#include "cf/cf_decoding.hpp"

#include <array>
#include <limits>
#include <string_view>

namespace sohc {
namespace {

std::optional<double> first_value(const numeric_attribute& attribute, const char* name) {
  const std::vector<double> values = attribute(name, 1);
  if (values.empty()) return std::nullopt;
  return values[0];
}

// A value that marks raw values missing, in the variable's own type: a float
// variable's raw values are floats, and a missing_value or valid_range
// declared in double precision (1e20 for 1e20f) means the float nearest it,
// as the notes of a field read as stored take it. One beyond the floats
// stays as it is: no float equals it, and each lies on the same side of it.
double in_raw_type(raw_values raw, double value) {
  const bool a_float = std::fabs(value) <= std::numeric_limits<float>::max();
  return raw == raw_values::floats && a_float ? static_cast<double>(static_cast<float>(value))
                                              : value;
}

// What an attribute that decoding takes must hold to be applied: so many
// numbers, each of them one that decoding can use.
enum class number_kind { any, not_nan, finite };

struct decoding_attribute {
  const char* name;
  std::size_t least;
  std::size_t most;
  number_kind kind;
  const char* wanted;
};

constexpr std::array<decoding_attribute, 7> decoding_attributes = {{
    {"scale_factor", 1, 1, number_kind::finite, "one finite number"},
    {"add_offset", 1, 1, number_kind::finite, "one finite number"},
    {"_FillValue", 1, 1, number_kind::any, "one number"},
    {"missing_value", 1, most_missing_values, number_kind::any, "from 1 to 16 numbers"},
    {"valid_range", 2, 2, number_kind::not_nan, "two numbers"},
    {"valid_min", 1, 1, number_kind::not_nan, "one number"},
    {"valid_max", 1, 1, number_kind::not_nan, "one number"},
}};

bool usable_number(number_kind kind, double value) {
  switch (kind) {
    case number_kind::not_nan:
      return !std::isnan(value);
    case number_kind::finite:
      return std::isfinite(value);
    case number_kind::any:
      break;
  }
  return true;
}

bool is_marker_attribute(const decoding_attribute& declared) {
  return std::string_view(declared.name) == "_FillValue" ||
         std::string_view(declared.name) == "missing_value";
}

}  // namespace

bool leaves_values_as_stored(const std::function<bool(const char* name)>& declares,
                             const numeric_attribute& attribute, raw_values raw) {
  for (const decoding_attribute& declared : decoding_attributes) {
    if (!declares(declared.name)) continue;
    if (!is_marker_attribute(declared)) return false;
    const std::vector<double> values = attribute(declared.name, declared.most);
    const bool only_the_marker =
        values.size() >= declared.least &&
        std::all_of(values.begin(), values.end(), [&](double value) {
          return in_raw_type(raw, value) == static_cast<double>(missing_value);
        });
    if (!only_the_marker) return false;
  }
  return true;
}

cf_decoding decoding_declared(const numeric_attribute& attribute, raw_values raw) {
  cf_decoding decoding;
  decoding.scale_factor = first_value(attribute, "scale_factor");
  decoding.add_offset = first_value(attribute, "add_offset");
  decoding.missing = attribute("_FillValue", 1);
  for (const double value : attribute("missing_value", most_missing_values)) {
    decoding.missing.push_back(value);
  }
  for (double& value : decoding.missing) value = in_raw_type(raw, value);
  const std::vector<double> range = attribute("valid_range", 2);
  if (range.size() == 2) {
    decoding.valid_min = range[0];
    decoding.valid_max = range[1];
  } else {
    decoding.valid_min = first_value(attribute, "valid_min").value_or(-INFINITY);
    decoding.valid_max = first_value(attribute, "valid_max").value_or(INFINITY);
  }
  decoding.valid_min = in_raw_type(raw, decoding.valid_min);
  decoding.valid_max = in_raw_type(raw, decoding.valid_max);
  return decoding;
}

std::optional<std::string> undecodable(const char* variable,
                                       const std::function<bool(const char* name)>& declares,
                                       const numeric_attribute& attribute) {
  for (const decoding_attribute& declared : decoding_attributes) {
    if (!declares(declared.name)) continue;
    const std::vector<double> values = attribute(declared.name, declared.most);
    const bool usable = values.size() >= declared.least &&
                        std::all_of(values.begin(), values.end(), [&](double value) {
                          return usable_number(declared.kind, value);
                        });
    if (!usable) {
      return std::string(variable) + ": its " + declared.name + " is not " + declared.wanted +
             ", so its values are not decoded";
    }
  }
  return std::nullopt;
}

}  // namespace sohc
