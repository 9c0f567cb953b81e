// A field's block read from its variable: as stored, or decoded by the
// rules of cf/cf_decoding.hpp; of a box on a curvilinear grid, its points
// outside the box then set missing.
#include "dataset/block_reading.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cf/cf_decoding.hpp"
#include "common/grid.hpp"
#include "dataset/curvilinear_region.hpp"
#include "dataset/dataset_access.hpp"

namespace sohc {
namespace {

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

bool declares(const field_variable& variable, const char* name) {
  return nc_inq_attid(variable.dataset_id, variable.variable_id, name, nullptr) == NC_NOERR;
}

// The variable's attributes as decoding asks for them.
numeric_attribute attributes_of(const field_variable& variable) {
  return [&variable](const char* name, std::size_t most) {
    return attribute_values(variable, name, most);
  };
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
    const std::size_t place = grid_place(block);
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

// Whether the variable has an attribute of each name asked for.
std::function<bool(const char*)> declared_by(const field_variable& variable) {
  return [&variable](const char* name) {
    return nc_inq_att(variable.dataset_id, variable.variable_id, name, nullptr, nullptr) ==
           NC_NOERR;
  };
}

raw_values raw_of(const field_block& block) {
  return block.type == NC_FLOAT ? raw_values::floats : raw_values::doubles;
}

// Each raw value decoded into the grid, in place where both are floats;
// field_note::valid_value_at_marker in `notes` where a value no attribute
// marks missing became the marker itself.
template <class Raw>
void decode_into(const cf_decoding& decoding, std::span<const Raw> raw, std::span<float> grid,
                 std::uint32_t& notes) {
  bool at_marker = false;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    const auto value = static_cast<double>(raw[k]);
    const float decoded = decoding.decoded(value);
    at_marker = at_marker || (decoded == missing_value && decoding.valid_at_marker(value));
    grid[k] = decoded;
  }
  if (at_marker) notes |= static_cast<std::uint32_t>(field_note::valid_value_at_marker);
}

int read_decoded(const field_variable& variable, const field_block& block, std::span<float> grid,
                 std::string& reason, std::uint32_t& notes) {
  if (auto why = undecodable(variable.name, declared_by(variable), attributes_of(variable))) {
    reason = std::move(*why);
    return field_refused;
  }
  const cf_decoding decoding = decoding_declared(attributes_of(variable), raw_of(block));
  if (block.type == NC_FLOAT) {
    const int status = straight(block) ? get_block(variable, block.requests[0], grid.data())
                                       : read_placed(variable, block, grid);
    if (status != NC_NOERR) return status;
    decode_into(decoding, std::span<const float>(grid), grid, notes);
    return NC_NOERR;
  }
  std::vector<double> raw(grid.size());
  const int status = straight(block) ? get_block(variable, block.requests[0], raw.data())
                                     : read_placed(variable, block, std::span<double>(raw));
  if (status != NC_NOERR) return status;
  decode_into(decoding, std::span<const double>(raw), grid, notes);
  return NC_NOERR;
}

// Decoded, a variable whose attributes change none of its values is read
// as stored, by the very calls sohc_stats makes (the same conversions, the
// same refusal of a value beyond single precision), and only its NaN
// become missing: its -999 are sohc_stats's own marker, no news.
int read_left_as_stored(const field_variable& variable, const field_block& block,
                        std::span<float> grid, std::string& reason) {
  const int status = read_as_stored(variable, block, grid, reason);
  if (status != NC_NOERR) return status;
  // Every value stored again, a NaN as the marker: a select the compiler
  // makes a vector blend, where a branch a value stores only some.
  for (float& value : grid) value = std::isnan(value) ? missing_value : value;
  return NC_NOERR;
}

}  // namespace

int read_block_exactly(const field_variable& variable, const field_block& block,
                       std::span<double> grid, std::string& reason) {
  if (block.extent.points() > grid.size()) return NC_EEDGE;
  const std::span<double> values = grid.first(block.extent.points());
  if (auto why = undecodable(variable.name, declared_by(variable), attributes_of(variable))) {
    reason = std::move(*why);
    return field_refused;
  }
  const cf_decoding decoding = decoding_declared(attributes_of(variable), raw_of(block));
  const int status = straight(block) ? get_block(variable, block.requests[0], values.data())
                                     : read_placed(variable, block, values);
  if (status != NC_NOERR) return status;
  for (double& value : values) value = decoding.decoded_exactly(value);
  return NC_NOERR;
}

int read_block(const field_variable& variable, const field_block& block, value_decoding decoding,
               std::span<float> grid, std::string& reason, std::uint32_t& notes) {
  if (block.extent.points() > grid.size()) return NC_EEDGE;
  const std::span<float> values = grid.first(block.extent.points());
  // As stored, nothing more is asked of the variable than sohc_stats asks.
  int status = NC_NOERR;
  if (decoding == value_decoding::as_stored) {
    status = read_as_stored(variable, block, values, reason);
  } else if (leaves_values_as_stored(declared_by(variable), attributes_of(variable),
                                     raw_of(block))) {
    status = read_left_as_stored(variable, block, values, reason);
  } else {
    status = read_decoded(variable, block, values, reason, notes);
  }
  if (status != NC_NOERR || block.selection == point_selection::whole_block) return status;
  return set_outside_missing(block.box,
                             {.first_row = block.first_row,
                              .rows = block.extent.rows,
                              .first_column = block.first_columns[0],
                              .columns = block.extent.columns},
                             values);
}

}  // namespace sohc
