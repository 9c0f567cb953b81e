// A curvilinear grid drawn where its 2-D coordinates put its cells: each
// pixel of a regular longitude-latitude image holds the cell nearest its
// centre among those that reach it. A cell reaches its own pixel and every
// pixel within the ellipse of the distances, in longitude and in latitude,
// to its farthest neighbours along the grid, so that a grid whose cells are
// larger than the pixels in places (by a pole, at a fold) leaves no holes
// there, and pixels away from the grid hold none. The image has about as many pixels as the grid
// has cells, square in degrees.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dataset/field_block.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// The image of the cells whose coordinates are `latitudes` and
// `longitudes` (one each a cell, in the field's order: rows of
// `grid_columns`) in `pixels` (its capacity the image's largest), row 0 the
// southernmost; nothing where no cell has finite coordinates on the globe.
std::optional<placed_image> place_cells(std::span<const double> latitudes,
                                        std::span<const double> longitudes,
                                        std::size_t grid_columns, std::span<std::int32_t> pixels);

// The 2-D latitudes and longitudes of the block of a field read whole in
// one piece, in the block's order; false where the variable names none or
// they cannot be read.
bool read_block_coordinates(int dataset_id, int variable_id, const field_block& block,
                            std::vector<double>& latitudes, std::vector<double>& longitudes);

}  // namespace sohc
