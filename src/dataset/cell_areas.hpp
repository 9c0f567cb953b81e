// The area of each cell of a field's block, for its area-weighted
// statistics: from a variable of cell areas (the one --cell-area names, or
// the field's CF cell_measures "area: VAR"), else from its 1-D latitude and
// longitude on the sphere. A curvilinear grid's 2-D ones give none: its
// areas come from a variable, over the same block as its values (a box's
// bounding block, whose points outside the box are missing and weigh
// nothing). Returns NC_NOERR, the library's status, or field_refused with
// the reason in `reason`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dataset/block_reading.hpp"
#include "dataset/field_block.hpp"
#include "dataset/grid_quantity.hpp"

namespace sohc {

// The areas in the grid's order (row after row), as many as the block's
// points, into `areas`. The field's own file is `field_file`. A refusal
// names what would give the areas (--cell-area).
int cell_areas_of(const field_variable& field, const char* field_file, const field_block& block,
                  const std::optional<named_in_file>& named, std::vector<double>& areas,
                  std::string& reason);

}  // namespace sohc
