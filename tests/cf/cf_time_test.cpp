// Dates of time coordinates in the calendars models use, against dates
// worked out by hand (and the calendars' own rules: leap years, the
// Gregorian reform, years of fixed length).
#include "cf/cf_time.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sohc {
namespace {

struct date_case {
  double value;
  const char* units;
  const char* calendar;
  const char* date;  // nullptr: not understood
};

TEST(CfTime, DatesInEveryCalendar) {
  const date_case cases[] = {
      {0, "days since 1950-01-01", "standard", "1950-01-01"},
      {365, "days since 1950-01-01", "gregorian", "1951-01-01"},
      {365, "days since 1950-01-01", "noleap", "1951-01-01"},
      {365, "days since 1950-01-01", "365_day", "1951-01-01"},
      {365, "days since 1950-01-01", "all_leap", "1950-12-31"},
      {365, "days since 1950-01-01", "366_day", "1950-12-31"},
      {365, "days since 1950-01-01", "360_day", "1951-01-06"},
      {365, "days since 1950-01-01", "julian", "1951-01-01"},
      {365, "days since 1950-01-01", "", "1951-01-01"},
      // February of a year divisible by 100 and not by 400: leap only for Julian.
      {59, "days since 1900-01-01", "proleptic_gregorian", "1900-03-01"},
      {59, "days since 1900-01-01", "standard", "1900-03-01"},
      {59, "days since 1900-01-01", "julian", "1900-02-29"},
      {59, "days since 1900-01-01", "360_day", "1900-02-30"},
      // 2000 is a leap year in both.
      {24, "hours since 2000-02-28 00:00:00", "standard", "2000-02-29"},
      {24, "hours since 2000-02-28 00:00:00", "noleap", "2000-03-01"},
      {24, "hours since 2000-02-28", "all_leap", "2000-02-29"},
      // The Gregorian reform: 1582-10-04 is followed by 1582-10-15.
      {1, "days since 1582-10-04", "standard", "1582-10-15"},
      {1, "days since 1582-10-04", "proleptic_gregorian", "1582-10-05"},
      {1, "days since 1582-10-04", "julian", "1582-10-05"},
      {-1, "days since 1582-10-15", "gregorian", "1582-10-04"},
      {0, "days since 1582-10-10", "standard", nullptr},  // a day of neither calendar
      // Before the reform the standard calendar is Julian.
      {366, "days since 1500-01-01", "standard", "1501-01-01"},
      {366, "days since 1500-01-01", "proleptic_gregorian", "1501-01-02"},
      // Times of day, other units and forms of the reference.
      {36.5, "hours since 2003-05-16 00:00:00", "standard", "2003-05-17 12:30"},
      {1.25, "days since 2003-05-16T06:00:00Z", "standard", "2003-05-17 12:00"},
      {90, "minutes since 2003-05-16 0:00:00.0 0:00", "standard", "2003-05-16 01:30"},
      {61, "seconds since 2003-5-16 00:00", "standard", "2003-05-16 00:01:01"},
      {-1, "days since 2000-01-01", "360_day", "1999-12-30"},
      {15.5, "days since 1850-1-1", "noleap", "1850-01-16 12:00"},
      // Not understood: shown as the value and its units instead.
      {3, "months since 2000-01-01", "standard", nullptr},
      {3, "days since the flood", "standard", nullptr},
      {3, "days", "standard", nullptr},
      {3, "degrees_north", "standard", nullptr},
      {3, "days since 2000-01-01", "none", nullptr},
      {3, "days since 2000-13-01", "standard", nullptr},
      {3, "days since 2000-02-30", "standard", nullptr},
      {3, "days since 2000-01-01 00:00:00 +05:00", "standard", nullptr},
      {1e300, "days since 2000-01-01", "standard", nullptr},
      // Years whose seconds do not fit 64 bits, and times of day before midnight.
      {0, "days since 100000000000000-01-01", "standard", nullptr},
      {0, "days since -100000000000000-01-01", "360_day", nullptr},
      {0, "days since --100000000000000-01-01", "noleap", nullptr},
      {0, "days since 2000-01-01 -5:00", "standard", nullptr},
      {0, "days since 2000-01-01 00:-30", "standard", nullptr},
  };
  for (const date_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.units + " (" + c.calendar + ")");
    const auto date = cf_date(c.value, c.units, c.calendar);
    if (c.date == nullptr) {
      EXPECT_FALSE(date) << *date;
    } else {
      ASSERT_TRUE(date);
      EXPECT_EQ(*date, c.date);
    }
  }
}

}  // namespace
}  // namespace sohc
