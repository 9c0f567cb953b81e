// A latitude-longitude box as a grid's coordinates compare with it: its
// bounds in each coordinate's own type, and whether a latitude or a
// longitude lies in it (bounds inclusive; longitudes modulo 360, eastward
// from the least to the greatest). The 1-D and the 2-D coordinates of a
// grid are compared with a box by these alone.
#pragma once

#include <string>

#include "reader_protocol/reader_protocol.hpp"

namespace sohc {

inline constexpr double full_circle = 360;

// How a coordinate variable holds its values: as floats, or as doubles
// (any other type is read as doubles, which hold it exactly).
enum class coordinate_precision { single, double_precision };

coordinate_precision precision_of(int dataset_id, int coordinate);

// `value` as a coordinate of that precision holds it: a float
// coordinate's 10.1 is the float nearest 10.1. A value beyond the floats
// stays as it is.
double as_held(coordinate_precision precision, double value);

struct region_bounds {
  double latitude_least;
  double latitude_greatest;
  double longitude_least;
  double longitude_width;  // eastward from longitude_least, from 0 to 360
};

// The box's bounds as its latitude and longitude coordinates hold them, so
// that a box whose bound is written as a grid point's coordinate holds
// that point.
region_bounds bounds_in(const geographic_box& box, coordinate_precision latitude,
                        coordinate_precision longitude);

// How far east of `from` a longitude lies, in [0, 360).
double east_of(double from, double longitude);

bool holds_latitude(const region_bounds& bounds, double latitude);
bool holds_longitude(const region_bounds& bounds, double longitude);

// The box as the user wrote it, "10:20,30:40".
std::string box_text(const geographic_box& box);

}  // namespace sohc
