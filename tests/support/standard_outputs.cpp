/*
 * Derives the expected dumps and statistics of the standard fixture by regenerating its values
 * with pattern_value and passing them to the reference formatter, with no dataset read.
 */
#include "standard_outputs.hpp"

#include "common/grid.hpp"
#include "netcdf_fixture.hpp"
#include "reference_format.hpp"

namespace sohc::testing {

std::vector<float> pattern_field(int field) {
  std::vector<float> values(grid_points);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = pattern_value(field, k);
  return values;
}

std::string standard_dump(int field) {
  return reference_dump(pattern_field(field));
}

std::string standard_statistics() {
  std::string text;
  for (int field = 0; field < 4; ++field) {
    text += reference_stats_record(reference_stats(pattern_field(field)));
  }
  return text;
}

}  // namespace sohc::testing
