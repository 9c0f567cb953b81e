// A curvilinear grid drawn where its 2-D coordinates put its cells: each
// cell falls in the pixel of a regular longitude-latitude image that holds
// its centre (the cell nearest the pixel's centre where several do), and
// pixels no centre fell in take their neighbours' nearest cell, up to a few
// pixels away, so that a grid whose cells are somewhat larger than the
// pixels in places leaves no holes there. The image has about as many
// pixels as the grid has cells, square in degrees.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dataset/field_block.hpp"
#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

// The image of the cells whose coordinates are `latitudes` and
// `longitudes` (one each a cell, in the field's order) in `pixels` (its
// capacity the image's largest), row 0 the southernmost; nothing where no
// cell has finite coordinates on the globe.
std::optional<placed_image> place_cells(std::span<const double> latitudes,
                                        std::span<const double> longitudes,
                                        std::span<std::int32_t> pixels);

// The 2-D latitudes and longitudes of the block of a field read whole in
// one piece, in the block's order; false where the variable names none or
// they cannot be read.
bool read_block_coordinates(int dataset_id, int variable_id, const field_block& block,
                            std::vector<double>& latitudes, std::vector<double>& longitudes);

}  // namespace sohc
