#include "cf/cf_axis.hpp"

#include <algorithm>
#include <array>

namespace sohc {
namespace {

// The units the CF conventions take from UDUNITS for each axis.
constexpr std::array<std::string_view, 6> latitude_units = {
    "degrees_north", "degree_north", "degree_N", "degrees_N", "degreeN", "degreesN"};
constexpr std::array<std::string_view, 6> longitude_units = {
    "degrees_east", "degree_east", "degree_E", "degrees_E", "degreeE", "degreesE"};

}  // namespace

bool names_axis(const axis_attributes& attributes, horizontal_axis which) {
  const bool latitude = which == horizontal_axis::latitude;
  if (!latitude && which != horizontal_axis::longitude) return false;
  const auto& units = latitude ? latitude_units : longitude_units;
  return std::find(units.begin(), units.end(), attributes.units) != units.end() ||
         attributes.standard_name == (latitude ? "latitude" : "longitude") ||
         attributes.axis == (latitude ? "Y" : "X");
}

horizontal_axis axis_named_by(const axis_attributes& attributes) {
  for (const horizontal_axis which : {horizontal_axis::latitude, horizontal_axis::longitude}) {
    if (names_axis(attributes, which)) return which;
  }
  return horizontal_axis::neither;
}

}  // namespace sohc
