// The date of a time coordinate's value, as the CF conventions define it:
// "<unit> since <reference time>" in one of the calendars models use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sohc {

// "2003-05-16", or "2003-05-16 12:30" when the time is not midnight (to the
// minute; seconds too when there are any): the date that `value` in `units`
// names in `calendar` (standard or gregorian, proleptic_gregorian,
// noleap or 365_day, all_leap or 366_day, 360_day, julian; an empty
// calendar is standard). Nothing when the units or the calendar are none of
// these, or the date lies out of reach.
std::optional<std::string> cf_date(double value, std::string_view units, std::string_view calendar);

}  // namespace sohc
