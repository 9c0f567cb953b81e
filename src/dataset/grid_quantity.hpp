// A quantity given on a field's horizontal grid beside it (a cell's area, a
// land-sea mask): a variable of two dimensions, the grid's, read at the
// points of the field's block.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dataset/block_reading.hpp"
#include "dataset/field_block.hpp"

namespace sohc {

// A variable named beside a field: its file's dataset, its name, and the
// file's name for a refusal's text.
struct named_in_file {
  int dataset_id;
  const char* variable;
  const char* file;
};

// The lengths of the variable's last two dimensions, slowest first, and
// its rank; none where they cannot be told.
std::optional<std::array<std::size_t, 2>> grid_lengths(int dataset_id, int variable_id, int& rank);

// "241x641": the lengths of all the variable's dimensions, slowest first.
std::string shape_text(int dataset_id, int variable_id);

// "(lat, lon)" where the quantity stores the field's grid the other way
// round: the names of the field's last two dimensions in the other order (a
// square grid, whose lengths alone would not tell); none where it does not.
std::optional<std::string> stored_the_other_way(const field_variable& field,
                                                const field_variable& quantity);

// The quantity `variable_id` of `dataset_id` (a grid of the field's two
// dimensions) at the block's points, in the grid's order, in double
// precision, decoded as the CF conventions say, a missing value NaN.
int read_at_block(const field_block& block, const field_variable& quantity,
                  std::vector<double>& values, std::string& reason);

}  // namespace sohc
