// Which values of a variable one field's read takes, and how they become
// the rows and columns of the field's grid: the window's block, or the
// points of a latitude-longitude box found through the variable's 1-D
// coordinates, or through the 2-D ones of a curvilinear grid. Every call
// returns the library's status (NC_NOERR on success); a plan the reader
// refuses on its own ends with field_refused and the reason in
// `reason`.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/read_window.hpp"
#include "dataset/curvilinear_region.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// The status of a field the reader refuses on its own (not the library's).
inline constexpr int field_refused = -1000;

// The most dimensions a field's variable may have: (time, level, rows,
// columns).
inline constexpr int most_dimensions = 4;

// One library request: start and count, slowest dimension first (the
// first `rank` entries), and where its columns begin in the grid.
struct block_request {
  std::array<std::size_t, most_dimensions> start;
  std::array<std::size_t, most_dimensions> count;
  std::size_t first_column;
};

// Whether the variable stores the grid's rows slower than its columns (as
// the grid does), or the other way round.
enum class storage_order { rows_then_columns, columns_then_rows };

// Which points of the block the field holds: all, or (a box on a
// curvilinear grid) those whose 2-D coordinates lie in the box, every
// other set missing once read.
enum class point_selection { whole_block, inside_box };

struct field_block {
  int rank;
  int type;  // the variable's external type (an nc_type)
  grid_extent extent;
  // One request, or two where a box's columns wrap around the end of the
  // longitudes.
  std::array<block_request, 2> requests;
  std::size_t request_count;
  storage_order order;
  // Where the grid's rows and columns lie along their dimensions (for
  // their coordinates), the record read (rank 3 and 4) and the level
  // (rank 4).
  std::size_t first_row;
  std::array<std::size_t, 2> first_columns;
  std::size_t record;
  std::size_t level;
  point_selection selection;
  curvilinear_box box;  // with point_selection::inside_box
};

// Where the grid's first dimension stands among the variable's, slowest
// first: after the record's and the level's.
inline std::size_t grid_place(const field_block& block) {
  return static_cast<std::size_t>(block.rank - 2);
}

// The record and level a field's read takes, and what a refusal says.
struct block_choice {
  const char* name;    // the variable's, for a refusal's text
  std::size_t record;  // 0-based
  level_kind level_read;
  std::size_t level;
  refusal_texts refusals;
};

// The window's block, as sohc_stats reads it: only ranks 2 and 3 (and 4,
// where a level is chosen), the window's fastest entries reversed into
// slowest-first order. `order` columns_then_rows reads a variable stored
// (..., longitude, latitude) as (latitude, longitude).
int plan_window(int dataset_id, int variable_id, const read_window& window,
                const block_choice& choice, storage_order order, field_block& block,
                std::string& reason);

// The variable's whole grid, its last two dimensions, at most `capacity`
// points; as a window's block, `order` columns_then_rows reads a variable
// stored (..., longitude, latitude) as (latitude, longitude).
int plan_whole_grid(int dataset_id, int variable_id, const block_choice& choice,
                    storage_order order, std::size_t capacity, field_block& block,
                    std::string& reason);

// The order the variable's 1-D coordinates show its last two dimensions
// in; rows_then_columns where they show nothing.
storage_order storage_order_of(int dataset_id, int variable_id);

// How the variable's grid lies on the globe: along 1-D latitude and
// longitude where it has them, else curvilinear where it has 2-D ones
// (dataset_access.hpp), else along_axes.
grid_placement placement_of(int dataset_id, int variable_id);

// The points of `box` in record window.start[2] - 1 of a rank-3 variable
// (any record of a rank-2 one): through 1-D coordinates, the latitudes'
// range in the dataset's order, the longitudes eastward from the box's
// least; through the 2-D coordinates of a curvilinear grid, the block in
// its storage order that bounds the points in the box, the others to be
// set missing (point_selection::inside_box). Trailing columns that repeat
// leading ones (repeated_columns.hpp) are left out. At most `capacity`
// points.
int plan_box(int dataset_id, int variable_id, const geographic_box& box, const block_choice& choice,
             std::size_t capacity, field_block& block, std::string& reason);

}  // namespace sohc
