/*
 * Tells latitude from longitude by exact, case-sensitive matches on three attribute texts, any one
 * of which is enough.
 */
#include "common/cf_axis.hpp"

#include <algorithm>
#include <initializer_list>

namespace sohc {
namespace {

bool one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

}  // namespace

horizontal_axis axis_named_by(std::string_view units, std::string_view standard_name,
                              std::string_view axis) {
  // Latitude is tested first and so wins when attributes disagree: units "degrees_east" with axis
  // "Y" give latitude.
  if (one_of(units,
             {"degrees_north", "degree_north", "degree_N", "degrees_N", "degreeN", "degreesN"}) ||
      standard_name == "latitude" || axis == "Y") {
    return horizontal_axis::latitude;
  }
  if (one_of(units,
             {"degrees_east", "degree_east", "degree_E", "degrees_E", "degreeE", "degreesE"}) ||
      standard_name == "longitude" || axis == "X") {
    return horizontal_axis::longitude;
  }
  return horizontal_axis::neither;
}

}  // namespace sohc
