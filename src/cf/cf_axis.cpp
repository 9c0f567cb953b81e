// A coordinate is latitude or longitude where its units are that axis'
// (degrees_north, ...) or its standard_name is; its axis attribute (Y, X)
// alone says so only where neither its standard_name nor its units name
// another quantity. The CF conventions put axis Y and X on the coordinates
// of rotated and projected grids too (grid_latitude in degrees,
// projection_x_coordinate in metres): those place a point on the grid, not
// on the globe.
#include "cf/cf_axis.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace sohc {
namespace {

// The units the CF conventions take from UDUNITS for each axis.
constexpr std::array<std::string_view, 6> latitude_units = {
    "degrees_north", "degree_north", "degree_N", "degrees_N", "degreeN", "degreesN"};
constexpr std::array<std::string_view, 6> longitude_units = {
    "degrees_east", "degree_east", "degree_E", "degrees_E", "degreeE", "degreesE"};
// Units that name no direction, which an axis attribute may then tell.
constexpr std::array<std::string_view, 2> plain_degrees = {"degrees", "degree"};

bool one_of(std::string_view text, std::span<const std::string_view> texts) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

bool names_axis(const axis_attributes& attributes, horizontal_axis which) {
  const bool latitude = which == horizontal_axis::latitude;
  if (!latitude && which != horizontal_axis::longitude) return false;
  const auto& units = latitude ? latitude_units : longitude_units;
  const std::string_view name = latitude ? "latitude" : "longitude";
  if (one_of(attributes.units, units) || attributes.standard_name == name) return true;
  const bool other_quantity = !attributes.standard_name.empty();
  const bool other_units = !attributes.units.empty() && !one_of(attributes.units, plain_degrees);
  return attributes.axis == (latitude ? "Y" : "X") && !other_quantity && !other_units;
}

horizontal_axis axis_named_by(const axis_attributes& attributes) {
  for (const horizontal_axis which : {horizontal_axis::latitude, horizontal_axis::longitude}) {
    if (names_axis(attributes, which)) return which;
  }
  return horizontal_axis::neither;
}

}  // namespace sohc
