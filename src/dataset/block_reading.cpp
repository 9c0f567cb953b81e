// Decoding follows the CF conventions: the attributes that mark values
// missing (_FillValue, missing_value, valid_min, valid_max, valid_range)
// hold packed values and are compared with the raw ones; a value left is
// unpacked in double precision and rounded once to single precision, each
// attribute applied only where the variable declares it (an absent one is
// no operation, so a stored -0.0 stays -0.0).
#include "dataset/block_reading.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/grid.hpp"
#include "dataset/dataset_access.hpp"

namespace sohc {
namespace {

// The most values of missing_value taken.
constexpr std::size_t most_missing_values = 16;

const char* type_name(nc_type type) {
  switch (type) {
    case NC_BYTE:
      return "byte";
    case NC_UBYTE:
      return "ubyte";
    case NC_SHORT:
      return "short";
    case NC_USHORT:
      return "ushort";
    case NC_INT:
      return "int";
    case NC_UINT:
      return "uint";
    case NC_INT64:
      return "int64";
    case NC_UINT64:
      return "uint64";
    case NC_DOUBLE:
      return "double";
    default:
      return "non-float";
  }
}

std::vector<double> attribute_values(const field_variable& variable, const char* name,
                                     std::size_t most) {
  return read_numeric_attribute(variable.dataset_id, variable.variable_id, name, most);
}

std::optional<double> attribute_value(const field_variable& variable, const char* name) {
  const std::vector<double> values = attribute_values(variable, name, 1);
  if (values.empty()) return std::nullopt;
  return values[0];
}

bool declares(const field_variable& variable, const char* name) {
  return nc_inq_attid(variable.dataset_id, variable.variable_id, name, nullptr) == NC_NOERR;
}

// How the CF conventions turn a raw value into the field's.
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
};

// A value that marks raw values missing, in the variable's own type: a float
// variable's raw values are floats, and a missing_value or valid_range
// declared in double precision (1e20 for 1e20f) means the float nearest it,
// as the notes of a field read as stored take it. One beyond the floats
// stays as it is: no float equals it, and each lies on the same side of it.
double in_raw_type(nc_type type, double value) {
  const bool a_float = std::fabs(value) <= std::numeric_limits<float>::max();
  return type == NC_FLOAT && a_float ? static_cast<double>(static_cast<float>(value)) : value;
}

cf_decoding decoding_of(const field_variable& variable, nc_type type) {
  cf_decoding decoding;
  decoding.scale_factor = attribute_value(variable, "scale_factor");
  decoding.add_offset = attribute_value(variable, "add_offset");
  decoding.missing = attribute_values(variable, "_FillValue", 1);
  for (const double value : attribute_values(variable, "missing_value", most_missing_values)) {
    decoding.missing.push_back(value);
  }
  for (double& value : decoding.missing) value = in_raw_type(type, value);
  const std::vector<double> range = attribute_values(variable, "valid_range", 2);
  if (range.size() == 2) {
    decoding.valid_min = range[0];
    decoding.valid_max = range[1];
  } else {
    decoding.valid_min = attribute_value(variable, "valid_min").value_or(-INFINITY);
    decoding.valid_max = attribute_value(variable, "valid_max").value_or(INFINITY);
  }
  decoding.valid_min = in_raw_type(type, decoding.valid_min);
  decoding.valid_max = in_raw_type(type, decoding.valid_max);
  return decoding;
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

// The reason a declared attribute cannot be applied as the CF conventions
// say (text, too many or too few values, NaN), or nothing. Left out
// where unusable, it would pass packed or missing values off as the field's.
std::optional<std::string> undecodable(const field_variable& variable) {
  for (const decoding_attribute& attribute : decoding_attributes) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(variable.dataset_id, variable.variable_id, attribute.name, &type, &length) !=
        NC_NOERR) {
      continue;
    }
    const std::vector<double> values = attribute_values(variable, attribute.name, attribute.most);
    const bool usable = values.size() >= attribute.least &&
                        std::all_of(values.begin(), values.end(), [&](double value) {
                          return usable_number(attribute.kind, value);
                        });
    if (!usable) {
      return std::string(variable.name) + ": its " + attribute.name + " is not " +
             attribute.wanted + ", so its values are not decoded";
    }
  }
  return std::nullopt;
}

template <class Value>
int get_block(const field_variable& variable, const block_request& request, Value* into);

template <>
int get_block(const field_variable& variable, const block_request& request, float* into) {
  return nc_get_vara_float(variable.dataset_id, variable.variable_id, request.start.data(),
                           request.count.data(), into);
}

template <>
int get_block(const field_variable& variable, const block_request& request, double* into) {
  return nc_get_vara_double(variable.dataset_id, variable.variable_id, request.start.data(),
                            request.count.data(), into);
}

// Every request of the block read and placed in `grid`, in the grid's
// order of rows and columns.
template <class Value>
int read_placed(const field_variable& variable, const field_block& block, std::span<Value> grid) {
  const std::size_t rows = block.extent.rows;
  const std::size_t columns = block.extent.columns;
  std::vector<Value> part;
  for (std::size_t k = 0; k < block.request_count; ++k) {
    const block_request& request = block.requests[k];
    const std::size_t place = block.rank == 3 ? 1 : 0;
    const std::size_t part_columns = block.order == storage_order::rows_then_columns
                                         ? request.count[place + 1]
                                         : request.count[place];
    part.resize(rows * part_columns);
    if (const int status = get_block(variable, request, part.data()); status != NC_NOERR) {
      return status;
    }
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t column = 0; column < part_columns; ++column) {
        const std::size_t from = block.order == storage_order::rows_then_columns
                                     ? row * part_columns + column
                                     : column * rows + row;
        grid[row * columns + request.first_column + column] = part[from];
      }
    }
  }
  return NC_NOERR;
}

bool straight(const field_block& block) {
  return block.request_count == 1 && block.order == storage_order::rows_then_columns;
}

int read_as_stored(const field_variable& variable, const field_block& block, std::span<float> grid,
                   std::string& reason) {
  const auto type = static_cast<nc_type>(block.type);
  const bool scaled = type != NC_FLOAT && declares(variable, "scale_factor");
  const bool offset = type != NC_FLOAT && declares(variable, "add_offset");
  if (scaled || offset) {
    const char* attributes = scaled && offset ? "scale_factor and add_offset"
                             : scaled         ? "scale_factor"
                                              : "add_offset";
    reason = std::string(variable.name) + ": " + type_name(type) + " values packed with " +
             attributes + " are not read as they are stored";
    return field_refused;
  }
  // Other numeric types are converted by the library; a value it cannot
  // represent in single precision fails the read.
  if (straight(block)) return get_block(variable, block.requests[0], grid.data());
  return read_placed(variable, block, grid);
}

int read_decoded(const field_variable& variable, const field_block& block, std::span<float> grid,
                 std::string& reason) {
  if (auto why = undecodable(variable)) {
    reason = std::move(*why);
    return field_refused;
  }
  const cf_decoding decoding = decoding_of(variable, static_cast<nc_type>(block.type));
  if (block.type == NC_FLOAT) {
    const int status = straight(block) ? get_block(variable, block.requests[0], grid.data())
                                       : read_placed(variable, block, grid);
    if (status != NC_NOERR) return status;
    for (float& value : grid) value = decoding.decoded(static_cast<double>(value));
    return NC_NOERR;
  }
  std::vector<double> raw(grid.size());
  const int status = straight(block) ? get_block(variable, block.requests[0], raw.data())
                                     : read_placed(variable, block, std::span<double>(raw));
  if (status != NC_NOERR) return status;
  std::transform(raw.begin(), raw.end(), grid.begin(),
                 [&](double value) { return decoding.decoded(value); });
  return NC_NOERR;
}

}  // namespace

int read_block(const field_variable& variable, const field_block& block, value_decoding decoding,
               std::span<float> grid, std::string& reason) {
  if (block.extent.points() > grid.size()) return NC_EEDGE;
  const std::span<float> values = grid.first(block.extent.points());
  if (decoding == value_decoding::cf) return read_decoded(variable, block, values, reason);
  return read_as_stored(variable, block, values, reason);
}

}  // namespace sohc
