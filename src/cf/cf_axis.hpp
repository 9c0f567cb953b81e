// Which horizontal axis a coordinate variable is, as the CF conventions
// tell: by its units (degrees_north, ...), its standard_name, or its axis
// attribute where nothing else names another quantity (a rotated grid's
// grid_latitude, a projection's metres).
#pragma once

#include <string_view>

namespace sohc {

enum class horizontal_axis { latitude, longitude, neither };

// A coordinate's attributes that tell what it is.
struct axis_attributes {
  std::string_view units;
  std::string_view standard_name;
  std::string_view axis;
};

// Whether the attributes say the coordinate is `which` axis (latitude or
// longitude); a coordinate's may say both. Axis Y (X) says latitude
// (longitude) only where the standard_name is empty and the units are
// empty or plain degrees.
bool names_axis(const axis_attributes& attributes, horizontal_axis which);

// Latitude where the attributes say so, else longitude where they say so,
// else neither.
horizontal_axis axis_named_by(const axis_attributes& attributes);

}  // namespace sohc
