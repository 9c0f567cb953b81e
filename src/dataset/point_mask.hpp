// A mask applied to a field (a CMIP sftof, a model's land-sea mask): a
// point counts only where the mask is non-zero and not missing after its
// own decoding; every other point becomes missing_value, so that the
// statistics, the dumps and the maps leave it out alike. Returns NC_NOERR,
// the library's status, or field_refused with the reason in `reason`.
#pragma once

#include <span>
#include <string>

#include "dataset/block_reading.hpp"
#include "dataset/field_block.hpp"
#include "dataset/grid_quantity.hpp"

namespace sohc {

// `values` are the block's points in the grid's order. A mask that is not
// a grid of the field's extent is refused with both shapes.
int apply_mask(const field_variable& field, const field_block& block, const named_in_file& mask,
               std::span<float> values, std::string& reason);

}  // namespace sohc
