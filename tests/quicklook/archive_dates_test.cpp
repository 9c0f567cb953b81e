// The dates a summary writes, read in each form ISO 8601 gives them and in
// every model calendar, and refused where they are not dates.
#include "quicklook/archive_dates.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sohc::quicklook {
namespace {

TEST(ArchiveDates, ReadsTheFormsOfIso8601) {
  struct date_case {
    std::string text;
    archive_date date;
  };
  const date_case cases[] = {
      {"2003-05-16", {2003, 5, 16, 0}},
      {"2003-05-16T12:30:00Z", {2003, 5, 16, 45000}},
      {"2003-05-16 12:30", {2003, 5, 16, 45000}},
      {"2003-05-16T00:00:01.5", {2003, 5, 16, 1}},
      {"0001-01-01", {1, 1, 1, 0}},
      {"-001-12-31", {-1, 12, 31, 0}},
      {"12003-02-30", {12003, 2, 30, 0}},  // a 360-day calendar's
  };
  for (const date_case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto date = read_archive_date(c.text);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, c.date.year);
    EXPECT_EQ(date->month, c.date.month);
    EXPECT_EQ(date->day, c.date.day);
    EXPECT_EQ(date->second, c.date.second);
  }
}

TEST(ArchiveDates, RefusesWhatIsNoDate) {
  for (const std::string text :
       {"", "2003", "2003-5-16", "2003-13-01", "2003-00-10", "2003-05-32", "2003-05-00",
        "2003-05-16T25:00", "2003-05-16T12", "2003-05-16 12:30 UTC", "2003/05/16", "16.05.2003",
        "2003-05-16x", "99999999999-01-01"}) {
    EXPECT_FALSE(read_archive_date(text)) << text;
  }
}

// Months are equally wide and a day is its share of its month, so that the
// 16th of every month, the monthly means of many calendars, lies at the
// middle of its month; the month after December starts the next year.
TEST(ArchiveDates, PlacesDatesOnAnAxisOfMonths) {
  EXPECT_DOUBLE_EQ(month_position({2000, 1, 1, 0}), 2000 * 12);
  EXPECT_DOUBLE_EQ(month_position({2000, 1, 16, 43200}), 2000 * 12 + 0.5);
  EXPECT_DOUBLE_EQ(month_position({2000, 4, 16, 0}), 2000 * 12 + 3.5);
  EXPECT_LT(month_position({2001, 2, 30, 0}), month_position({2001, 3, 1, 0}));
  EXPECT_EQ(month_text(month_at(2000 * 12 + 11)), "2000-12");
  EXPECT_EQ(month_text(month_at(2001 * 12)), "2001-01");
  EXPECT_EQ(month_text(month_at(-1)), "-001-12");
}

}  // namespace
}  // namespace sohc::quicklook
