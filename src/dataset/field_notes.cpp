#include "dataset/field_notes.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cf/cf_decoding.hpp"
#include "common/grid.hpp"
#include "dataset/dataset_access.hpp"

namespace sohc {
namespace {

std::uint32_t bit(field_note note) {
  return static_cast<std::uint32_t>(note);
}

// Whether any of the attribute's values, as the library converts them to
// single precision, occurs in the grid; the tool's own marker is no news.
bool holds_declared(const field_variable& variable, const char* name, std::size_t most,
                    std::span<const float> grid) {
  for (const double declared :
       read_numeric_attribute(variable.dataset_id, variable.variable_id, name, most)) {
    // Compared in single precision because the grid holds floats: a declared double 0.1 differs
    // from the float 0.1 until it is narrowed. A declared NaN equals nothing here and is left to
    // the isnan test.
    const auto value = static_cast<float>(declared);
    if (value != missing_value && std::find(grid.begin(), grid.end(), value) != grid.end()) {
      return true;
    }
  }
  return false;
}

// Whether the variable's last two dimensions reach beyond the block.
bool larger_than(const field_variable& variable, const field_block& block) {
  std::array<std::uint64_t, 2> lengths{};
  if (variable_dimensions(variable.dataset_id, variable.name, lengths) < 2) return false;
  const bool rows_first = block.order == storage_order::rows_then_columns;
  // The order decides which length counts the rows: with columns_then_rows, lengths {360, 180}
  // mean 180 rows and 360 columns.
  const std::uint64_t rows = rows_first ? lengths[0] : lengths[1];
  const std::uint64_t columns = rows_first ? lengths[1] : lengths[0];
  return rows > block.extent.rows || columns > block.extent.columns;
}

}  // namespace

std::uint32_t notes_of(const field_variable& variable, const field_block& block, region_kind region,
                       value_decoding decoding, std::span<const float> grid) {
  std::uint32_t notes = 0;
  if (region == region_kind::window && larger_than(variable, block)) {
    notes |= bit(field_note::larger_than_read);
  }
  // Decoded, NaN and the declared marks are missing now.
  if (decoding == value_decoding::as_stored) {
    if (std::any_of(grid.begin(), grid.end(), [](float value) { return std::isnan(value); })) {
      notes |= bit(field_note::holds_nan);
    }
    if (holds_declared(variable, "_FillValue", 1, grid)) {
      notes |= bit(field_note::holds_fill_value);
    }
    if (holds_declared(variable, "missing_value", most_missing_values, grid)) {
      notes |= bit(field_note::holds_missing_value);
    }
  }
  // A window is read in storage order however its values are taken.
  if (block.order == storage_order::rows_then_columns &&
      storage_order_of(variable.dataset_id, variable.variable_id) ==
          storage_order::columns_then_rows) {
    notes |= bit(field_note::stored_longitude_first);
  }
  return notes;
}

}  // namespace sohc
