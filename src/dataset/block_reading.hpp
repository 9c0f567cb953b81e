// A field's values read into its grid, as its block plans them: as stored
// (converted to single precision by the library), or decoded as the CF
// conventions say. Returns the library's status, or field_refused with the
// reason in `reason`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dataset/field_block.hpp"

namespace sohc {

struct field_variable {
  int dataset_id;
  int variable_id;
  const char* name;
};

// As stored, a variable of a numeric type other than float that declares
// packing (scale_factor or add_offset) is refused: its values would be the
// packed integers, not the field's. Decoded, a variable that declares
// nothing decoding changes values by is read as stored, its NaN made
// missing (cf/cf_decoding.hpp, leaves_values_as_stored). A block of one
// request in the grid's order is read straight into `grid`. Of a block of
// point_selection inside_box, every point outside the box is then
// missing_value. Decoding adds to `notes` (field_note bits) what the values
// no longer show: valid_value_at_marker.
int read_block(const field_variable& variable, const field_block& block, value_decoding decoding,
               std::span<float> grid, std::string& reason, std::uint32_t& notes);

// A quantity read beside a field over the field's block (a cell's area):
// in double precision, decoded as the CF conventions say, a missing value
// NaN.
int read_block_exactly(const field_variable& variable, const field_block& block,
                       std::span<double> grid, std::string& reason);

}  // namespace sohc
