/*
 * Recognises longitudes stored twice and chooses how many trailing columns to drop.
 */
#include "dataset/repeated_columns.hpp"

namespace sohc {

bool same_longitude(double earlier, double later, coordinate_precision precision) {
  return later == earlier || later == as_held(precision, earlier + full_circle) ||
         later == as_held(precision, earlier - full_circle);
}

std::size_t repeated_columns(std::size_t columns, const std::array<bool, widest_repeat>& repeats) {
  // Widest first; with 3 columns a width of 2 fails, 4 being more than 3.
  for (std::size_t width = widest_repeat; width >= 1; --width) {
    if (repeats[width - 1] && 2 * width <= columns) return width;
  }
  return 0;
}

}  // namespace sohc
