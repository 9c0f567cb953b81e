// The dates of an archive's records as its summary writes them (ISO 8601:
// "2003-05-16", "2003-05-16T12:30:00Z", "2003-05-16 12:30"), in whatever
// calendar the datasets use, and their places on the archive's time axis.
//
// The axis counts months, each month as wide as every other, and a day
// spread over its month: calendars differ in their days (360_day has a
// 30 February, noleap no 29th) but agree on years and months, so the same
// axis and the same year and month ticks serve each of them, and monthly
// means sit at the same place in each month whatever its length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sohc::quicklook {

struct archive_date {
  std::int64_t year;
  int month;   // 1 to 12
  int day;     // 1 to 31
  int second;  // into the day
};

// The date `text` writes; nothing where it writes none.
std::optional<archive_date> read_archive_date(std::string_view text);

// Months since the start of year 0: the month's start plus the share of
// the month passed at the date.
double month_position(const archive_date& date);

// The calendar month (1 to 12) of the month that starts at whole position
// `month`, and its year.
struct year_month {
  std::int64_t year;
  int month;
};
year_month month_at(std::int64_t month);

// "2003-05": a month as the axis labels it.
std::string month_text(const year_month& month);

}  // namespace sohc::quicklook
