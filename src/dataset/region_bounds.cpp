/*
 * Turns a box of latitudes and longitudes into bounds that coordinates can be compared with
 * directly. bounds_in rounds each bound as its coordinate stores it and keeps the longitudes as a
 * start and an eastward width, so holds_longitude needs one comparison even where the box crosses
 * the circle's end.
 */
#include "dataset/region_bounds.hpp"

#include <netcdf.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sohc {

coordinate_precision precision_of(int dataset_id, int coordinate) {
  nc_type type = NC_NAT;
  return nc_inq_vartype(dataset_id, coordinate, &type) == NC_NOERR && type == NC_FLOAT
             ? coordinate_precision::single
             : coordinate_precision::double_precision;
}

double as_held(coordinate_precision precision, double value) {
  // False for NaN and infinities too, which are then returned unchanged.
  const bool a_float = std::fabs(value) <= std::numeric_limits<float>::max();
  if (precision != coordinate_precision::single || !a_float) return value;
  return static_cast<double>(static_cast<float>(value));
}

double east_of(double from, double longitude) {
  const double distance = std::fmod(longitude - from, full_circle);
  // fmod keeps the sign of its first argument: from 350 to 10 it gives -340, which becomes 20.
  return distance < 0 ? distance + full_circle : distance;
}

region_bounds bounds_in(const geographic_box& box, coordinate_precision latitude,
                        coordinate_precision longitude) {
  const double least = as_held(longitude, box.longitude_min);
  const double span = as_held(longitude, box.longitude_max) - least;
  // A span of 0 to 360 is the box's own; any other (LON_MAX west of
  // LON_MIN) runs on eastward through the circle's end.
  const double width = span >= 0 && span <= full_circle ? span : east_of(0, span);
  return {.latitude_least = as_held(latitude, box.latitude_min),
          .latitude_greatest = as_held(latitude, box.latitude_max),
          .longitude_least = least,
          .longitude_width = width};
}

bool holds_latitude(const region_bounds& bounds, double latitude) {
  return latitude >= bounds.latitude_least && latitude <= bounds.latitude_greatest;
}

bool holds_longitude(const region_bounds& bounds, double longitude) {
  return east_of(bounds.longitude_least, longitude) <= bounds.longitude_width;
}

std::string box_text(const geographic_box& box) {
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), "%g:%g,%g:%g", box.latitude_min, box.latitude_max,
                box.longitude_min, box.longitude_max);
  return text.data();
}

}  // namespace sohc
