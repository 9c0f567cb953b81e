/*
 * Checks and reads a two-dimensional quantity that lies on the same horizontal grid as a field.
 * Lengths and names are taken from the last two dimensions of a variable, so that a field with
 * leading dimensions such as time can be compared with a quantity that has none. A caller compares
 * lengths through grid_lengths and order through stored_the_other_way before it calls
 * read_at_block, which takes the block's requests over as they are and itself checks neither.
 */
#include "dataset/grid_quantity.hpp"

#include <netcdf.h>

namespace sohc {

std::optional<std::array<std::size_t, 2>> grid_lengths(int dataset_id, int variable_id, int& rank) {
  std::array<int, NC_MAX_VAR_DIMS> dimensions{};
  // The rank is checked before the ids are asked for, since the library writes one id per
  // dimension into an array of NC_MAX_VAR_DIMS. A variable of rank 0 or 1 has no grid, though
  // `rank` still tells its rank.
  if (nc_inq_varndims(dataset_id, variable_id, &rank) != NC_NOERR || rank < 2 ||
      rank > NC_MAX_VAR_DIMS ||
      nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) {
    return std::nullopt;
  }
  std::array<std::size_t, 2> lengths{};
  for (std::size_t k = 0; k < 2; ++k) {
    // For a rank of 4 these are dimensions 2 and 3, the slower first.
    const int dimension = dimensions[static_cast<std::size_t>(rank) - 2 + k];
    if (nc_inq_dimlen(dataset_id, dimension, &lengths[k]) != NC_NOERR) return std::nullopt;
  }
  return lengths;
}

std::string shape_text(int dataset_id, int variable_id) {
  int rank = 0;
  std::array<int, NC_MAX_VAR_DIMS> dimensions{};
  if (nc_inq_varndims(dataset_id, variable_id, &rank) != NC_NOERR || rank < 0 ||
      rank > NC_MAX_VAR_DIMS ||
      nc_inq_vardimid(dataset_id, variable_id, dimensions.data()) != NC_NOERR) {
    return "of a shape that cannot be read";
  }
  // A scalar would otherwise give an empty text, the loop below having nothing to add.
  if (rank == 0) return "a scalar";
  std::string text;
  for (std::size_t k = 0; k < static_cast<std::size_t>(rank); ++k) {
    std::size_t length = 0;
    if (nc_inq_dimlen(dataset_id, dimensions[k], &length) != NC_NOERR) {
      return "of a shape that cannot be read";
    }
    if (k > 0) text += 'x';
    text += std::to_string(length);
  }
  return text;
}

namespace {

// The names of the variable's last two dimensions, slowest first; none
// where they cannot be told.
std::optional<std::array<std::string, 2>> grid_names(const field_variable& variable) {
  int rank = 0;
  std::array<int, NC_MAX_VAR_DIMS> dimensions{};
  if (nc_inq_varndims(variable.dataset_id, variable.variable_id, &rank) != NC_NOERR || rank < 2 ||
      rank > NC_MAX_VAR_DIMS ||
      nc_inq_vardimid(variable.dataset_id, variable.variable_id, dimensions.data()) != NC_NOERR) {
    return std::nullopt;
  }
  std::array<std::string, 2> names;
  for (std::size_t k = 0; k < 2; ++k) {
    std::array<char, NC_MAX_NAME + 1> name{};
    if (nc_inq_dimname(variable.dataset_id, dimensions[static_cast<std::size_t>(rank) - 2 + k],
                       name.data()) != NC_NOERR) {
      return std::nullopt;
    }
    names[k] = name.data();
  }
  return names;
}

}  // namespace

std::optional<std::string> stored_the_other_way(const field_variable& field,
                                                const field_variable& quantity) {
  const auto field_names = grid_names(field);
  const auto quantity_names = grid_names(quantity);
  if (!field_names || !quantity_names) return std::nullopt;
  const auto& [row, column] = *field_names;
  // Only an exact swap counts: a field (lat, lon) against a quantity (lon, lat) gives "(lon,
  // lat)", while names that differ in another way give none. Two equal names tell no order.
  if (row == column || (*quantity_names)[0] != column || (*quantity_names)[1] != row) {
    return std::nullopt;
  }
  return "(" + column + ", " + row + ")";
}

int read_at_block(const field_block& block, const field_variable& quantity,
                  std::vector<double>& values, std::string& reason) {
  nc_type type = NC_NAT;
  if (const int status = nc_inq_vartype(quantity.dataset_id, quantity.variable_id, &type);
      status != NC_NOERR) {
    return status;
  }
  // The block's requests, taken over the grid's two dimensions alone.
  field_block grid_block = block;
  grid_block.rank = 2;
  grid_block.type = type;
  // Where the first of the grid's two dimensions stands in the block's requests; the dimensions
  // before it are dropped, and the places left over are filled with 0.
  const std::size_t place = grid_place(block);
  for (std::size_t k = 0; k < block.request_count; ++k) {
    block_request& request = grid_block.requests[k];
    request.start = {block.requests[k].start[place], block.requests[k].start[place + 1], 0, 0};
    request.count = {block.requests[k].count[place], block.requests[k].count[place + 1], 0, 0};
  }
  values.resize(block.extent.points());
  return read_block_exactly(quantity, grid_block, values, reason);
}

}  // namespace sohc
