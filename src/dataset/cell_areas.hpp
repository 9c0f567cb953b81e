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

// How a block's areas are held: one a point, as a variable of them gives
// them, or (from 1-D coordinates) a factor a row and a factor a column,
// each cell's area their product, so that no array of a point's worth is
// made (nor its pages faulted in) for what two short ones tell.
enum class area_layout { per_point, rows_times_columns };

struct block_areas {
  area_layout layout = area_layout::per_point;
  // per_point: in the grid's order (row after row), one a point.
  std::vector<double> points;
  // rows_times_columns: one a row of the block, one a column; NaN where a
  // row or column has none.
  std::vector<double> rows;
  std::vector<double> columns;
};

// The block's areas into `areas` (its vectors' room kept from field to
// field). The field's own file is `field_file`. A refusal names what would
// give the areas (--cell-area).
int cell_areas_of(const field_variable& field, const char* field_file, const field_block& block,
                  const std::optional<named_in_file>& named, block_areas& areas,
                  std::string& reason);

}  // namespace sohc
