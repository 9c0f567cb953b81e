/*
 * Blanks the points of a field's block that its mask leaves out. The mask is found by name, its
 * shape and the order of its dimensions are compared with the field's, and only then is it read at
 * the block's points through read_at_block. A failure on the way returns before `values` is
 * touched, so a field is not left half masked.
 */
#include "dataset/point_mask.hpp"

#include <netcdf.h>

#include <cmath>
#include <vector>

#include "common/diagnostic.hpp"
#include "common/grid.hpp"

namespace sohc {
namespace {

int refuse(std::string& reason, std::string why) {
  reason = std::move(why);
  return field_refused;
}

// A point is kept where its mask is a number other than zero: a fraction
// of sea (sftof's 0 to 100) keeps every point with any sea.
bool keeps(double mask) {
  // NaN compares unequal to zero, so without the first test a missing mask value would keep its
  // point.
  return !std::isnan(mask) && mask != 0;
}

}  // namespace

int apply_mask(const field_variable& field, const field_block& block, const named_in_file& mask,
               std::span<float> values, std::string& reason) {
  int variable_id = 0;
  if (nc_inq_varid(mask.dataset_id, mask.variable, &variable_id) != NC_NOERR) {
    return refuse(reason, std::string(field.name) + ": no variable " + quoted(mask.variable) +
                              " in " + quoted(mask.file) + " to mask it by");
  }
  int field_rank = 0;
  int mask_rank = 0;
  const auto field_lengths = grid_lengths(field.dataset_id, field.variable_id, field_rank);
  const auto mask_lengths = grid_lengths(mask.dataset_id, variable_id, mask_rank);
  // grid_lengths looks at the last two dimensions alone, so a mask of (time, lat, lon) could match
  // the lengths; the test of its rank refuses it.
  if (!field_lengths || !mask_lengths || mask_rank != 2 || *field_lengths != *mask_lengths) {
    const std::string grid = field_lengths ? std::to_string((*field_lengths)[0]) + 'x' +
                                                 std::to_string((*field_lengths)[1])
                                           : std::string("of no two dimensions");
    return refuse(reason, std::string(field.name) + ": its mask " + quoted(mask.variable) + " is " +
                              shape_text(mask.dataset_id, variable_id) + ", not the field's grid " +
                              grid);
  }
  const field_variable quantity{
      .dataset_id = mask.dataset_id, .variable_id = variable_id, .name = mask.variable};
  // A square grid's lengths match either way round; its names tell.
  if (const auto other_way = stored_the_other_way(field, quantity)) {
    return refuse(reason, std::string(field.name) + ": its mask " + quoted(mask.variable) +
                              " is stored " + *other_way +
                              ", the other way round from the field's grid");
  }
  std::vector<double> kept;
  const int status = read_at_block(block, quantity, kept, reason);
  if (status != NC_NOERR) return status;
  for (std::size_t k = 0; k < values.size() && k < kept.size(); ++k) {
    // Kept points are not rewritten: a mask of 0.5 keeps the value whole, it does not scale it.
    if (!keeps(kept[k])) values[k] = missing_value;
  }
  return NC_NOERR;
}

}  // namespace sohc
