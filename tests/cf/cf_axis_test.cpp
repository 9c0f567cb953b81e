// Which coordinates are latitude and longitude: by units, standard_name or
// axis, as the CF conventions name them; the axis attribute alone never
// makes a rotated or projected grid's coordinate one.
#include "cf/cf_axis.hpp"

#include <gtest/gtest.h>

namespace sohc {
namespace {

TEST(CfAxis, NamesLatitudeAndLongitudeAsTheConventionsDo) {
  struct axis_case {
    const char* name;
    axis_attributes attributes;
    horizontal_axis axis;
  };
  const axis_case cases[] = {
      {"units degrees_north",
       {.units = "degrees_north", .standard_name = "", .axis = ""},
       horizontal_axis::latitude},
      {"units degreesE",
       {.units = "degreesE", .standard_name = "", .axis = ""},
       horizontal_axis::longitude},
      {"standard_name longitude",
       {.units = "degrees", .standard_name = "longitude", .axis = ""},
       horizontal_axis::longitude},
      {"axis Y alone", {.units = "", .standard_name = "", .axis = "Y"}, horizontal_axis::latitude},
      {"axis X in plain degrees",
       {.units = "degrees", .standard_name = "", .axis = "X"},
       horizontal_axis::longitude},
      {"axis Y with standard_name latitude",
       {.units = "", .standard_name = "latitude", .axis = "Y"},
       horizontal_axis::latitude},
      // A rotated pole grid's coordinates (as regional models write them).
      {"grid_latitude, axis Y",
       {.units = "degrees", .standard_name = "grid_latitude", .axis = "Y"},
       horizontal_axis::neither},
      {"grid_longitude, axis X",
       {.units = "degrees", .standard_name = "grid_longitude", .axis = "X"},
       horizontal_axis::neither},
      // A projection's coordinates, in metres.
      {"projection_x_coordinate, axis X",
       {.units = "m", .standard_name = "projection_x_coordinate", .axis = "X"},
       horizontal_axis::neither},
      {"metres, axis Y, no standard_name",
       {.units = "km", .standard_name = "", .axis = "Y"},
       horizontal_axis::neither},
      {"degrees_east with axis Y",
       {.units = "degrees_east", .standard_name = "", .axis = "Y"},
       horizontal_axis::longitude},
      {"units m, no axis",
       {.units = "m", .standard_name = "", .axis = ""},
       horizontal_axis::neither},
  };
  for (const axis_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(axis_named_by(c.attributes), c.axis);
  }
}

}  // namespace
}  // namespace sohc
