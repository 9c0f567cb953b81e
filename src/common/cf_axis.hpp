// Which horizontal axis a coordinate variable is, as the CF conventions
// tell: by its units (degrees_north, ...), its standard_name, or its axis
// attribute.
#pragma once

#include <string_view>

namespace sohc {

enum class horizontal_axis { latitude, longitude, neither };

horizontal_axis axis_named_by(std::string_view units, std::string_view standard_name,
                              std::string_view axis);

}  // namespace sohc
