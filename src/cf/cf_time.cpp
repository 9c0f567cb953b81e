// Each calendar counts days from a day 0 of its own; a date is converted to
// its day number, the offset (rounded to whole seconds) added, and the sum
// converted back. The Gregorian and Julian day numbers are the classic
// ones (Julian Day Numbers); the mixed "standard" calendar is Julian up to
// 1582-10-04 and Gregorian from 1582-10-15, the day after. The calendars of
// fixed years (noleap, all_leap, 360_day) count years times their length.
#include "cf/cf_time.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sohc {
namespace {

constexpr std::int64_t seconds_per_day = 86400;
// The first day of the Gregorian reform: 1582-10-15 (Gregorian), which
// follows 1582-10-04 (Julian).
constexpr std::int64_t gregorian_reform_day = 2299161;
// Far enough for any model's time, near enough for exact arithmetic.
constexpr double latest_offset_seconds = 1e15;
// The farthest year of a reference date: its day's seconds stay far within
// 64 bits in every calendar.
constexpr std::int64_t farthest_reference_year = 1'000'000'000;

enum class calendar_kind { standard, proleptic_gregorian, julian, noleap, all_leap, day360 };

// Year 0 is an ordinary year here, with -1 before it, so day counts run through it without a gap.
struct civil_date {
  std::int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// Quotient rounded down, where C++ division rounds toward zero: -1 by 86400 gives -1, not 0. Times
// before a calendar's day 0 rely on it to land in the day before, with a remainder that is not
// negative.
std::int64_t floor_divide(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// An absent calendar counts as standard, the CF default. Names are matched exactly, and an unknown
// one gives nothing, which makes cf_date give no date.
std::optional<calendar_kind> calendar_of(std::string_view name) {
  if (name.empty() || name == "standard" || name == "gregorian") return calendar_kind::standard;
  if (name == "proleptic_gregorian") return calendar_kind::proleptic_gregorian;
  if (name == "julian") return calendar_kind::julian;
  if (name == "noleap" || name == "365_day") return calendar_kind::noleap;
  if (name == "all_leap" || name == "366_day") return calendar_kind::all_leap;
  if (name == "360_day") return calendar_kind::day360;
  return std::nullopt;
}

// Julian Day Number of a Gregorian date, and back.
std::int64_t gregorian_day(const civil_date& d) {
  // Years are counted from March, so that a leap day falls at the end of its year: a is 1 for
  // January and February, which belong to the year before, and m runs from 0 (March) to 11
  // (February).
  const std::int64_t a = floor_divide(14 - d.month, 12);
  const std::int64_t y = d.year + 4800 - a;
  const std::int64_t m = d.month + 12 * a - 3;
  // (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61 and so on. For 2000-01-01, y
  // is 6799 and m is 10, so the sum is 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
  return d.day + floor_divide(153 * m + 2, 5) + 365 * y + floor_divide(y, 4) -
         floor_divide(y, 100) + floor_divide(y, 400) - 32045;
}
civil_date gregorian_date(std::int64_t jdn) {
  const std::int64_t a = jdn + 32044;
  // 146097 days make 400 Gregorian years and 1461 days make four years. So b counts centuries, d
  // the years within the century, and e the days since 1 March. Day 2451545 gives b = 67, d = 99,
  // e = 306 and m = 10, which is 2000-01-01 again.
  const std::int64_t b = floor_divide(4 * a + 3, 146097);
  const std::int64_t c = a - floor_divide(146097 * b, 4);
  const std::int64_t d = floor_divide(4 * c + 3, 1461);
  const std::int64_t e = c - floor_divide(1461 * d, 4);
  const std::int64_t m = floor_divide(5 * e + 2, 153);
  // m / 10 is 1 for January and February alone: it moves them on to the next civil year and takes
  // 12 from their month number.
  return {100 * b + d - 4800 + floor_divide(m, 10),
          static_cast<int>(m + 3 - 12 * floor_divide(m, 10)),
          static_cast<int>(e - floor_divide(153 * m + 2, 5) + 1)};
}

// Julian Day Number of a Julian-calendar date, and back.
std::int64_t julian_day(const civil_date& d) {
  const std::int64_t a = floor_divide(14 - d.month, 12);
  const std::int64_t y = d.year + 4800 - a;
  const std::int64_t m = d.month + 12 * a - 3;
  // The same count from March as gregorian_day, without the century terms, since each fourth year
  // is leap. 1582-10-04 gives 4 + 214 + 2329430 + 1595 - 32083 = 2299160, the day just before
  // gregorian_reform_day.
  return d.day + floor_divide(153 * m + 2, 5) + 365 * y + floor_divide(y, 4) - 32083;
}
civil_date julian_date(std::int64_t jdn) {
  const std::int64_t c = jdn + 32082;
  const std::int64_t d = floor_divide(4 * c + 3, 1461);
  const std::int64_t e = c - floor_divide(1461 * d, 4);
  const std::int64_t m = floor_divide(5 * e + 2, 153);
  return {d - 4800 + floor_divide(m, 10), static_cast<int>(m + 3 - 12 * floor_divide(m, 10)),
          static_cast<int>(e - floor_divide(153 * m + 2, 5) + 1)};
}

// The calendars of years of a fixed length: the days before each month.
constexpr std::array<int, 13> noleap_starts = {0,   31,  59,  90,  120, 151, 181,
                                               212, 243, 273, 304, 334, 365};
constexpr std::array<int, 13> all_leap_starts = {0,   31,  60,  91,  121, 152, 182,
                                                 213, 244, 274, 305, 335, 366};

// Day 0 is 1 January of year 0. The last entry of starts is the length of the year, so 1 March of
// year 1 without leap days is 365 + 59 + 0 = 424.
std::int64_t fixed_year_day(const civil_date& d, const std::array<int, 13>& starts) {
  return d.year * starts[12] + starts[static_cast<std::size_t>(d.month - 1)] + d.day - 1;
}
civil_date fixed_year_date(std::int64_t day, const std::array<int, 13>& starts) {
  // Rounding down keeps in_year from 0 to the year's length less one, for negative days too. The
  // search for the month therefore stops by the last entry of starts at the latest.
  const std::int64_t year = floor_divide(day, starts[12]);
  const auto in_year = static_cast<int>(day - year * starts[12]);
  int month = 1;
  while (in_year >= starts[static_cast<std::size_t>(month)]) ++month;
  return {year, month, in_year - starts[static_cast<std::size_t>(month - 1)] + 1};
}

// The month must already be from 1 to 12, as it indexes the tables; day_number checks it before
// calling this.
int days_in_month(const civil_date& d, calendar_kind calendar) {
  switch (calendar) {
    case calendar_kind::day360:
      return 30;
    case calendar_kind::noleap:
      return noleap_starts[static_cast<std::size_t>(d.month)] -
             noleap_starts[static_cast<std::size_t>(d.month - 1)];
    case calendar_kind::all_leap:
      return all_leap_starts[static_cast<std::size_t>(d.month)] -
             all_leap_starts[static_cast<std::size_t>(d.month - 1)];
    default:
      break;
  }
  static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.month != 2) return lengths[static_cast<std::size_t>(d.month - 1)];
  const bool julian_leap = d.year % 4 == 0;
  const bool gregorian_leap = julian_leap && (d.year % 100 != 0 || d.year % 400 == 0);
  // The standard calendar has Julian leap years before 1582, so 1500-02-29 is a date in it but not
  // in proleptic_gregorian. 1582 itself is leap under neither rule, so the year alone can decide.
  const bool julian_rules =
      calendar == calendar_kind::julian || (calendar == calendar_kind::standard && d.year < 1582);
  return (julian_rules ? julian_leap : gregorian_leap) ? 29 : 28;
}

// Gives nothing for a date the calendar does not have: 30 February is refused except in 360_day.
// The day numbers of different calendars start from different days, so one must go back through
// date_of with the same calendar.
std::optional<std::int64_t> day_number(const civil_date& d, calendar_kind calendar) {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d, calendar)) {
    return std::nullopt;
  }
  switch (calendar) {
    case calendar_kind::proleptic_gregorian:
      return gregorian_day(d);
    case calendar_kind::julian:
      return julian_day(d);
    case calendar_kind::standard: {
      const std::int64_t julian = julian_day(d);
      // The date is tried as Julian first and kept if it falls before the reform. 1582-10-15 is
      // 2299171 as Julian, too late, and so is taken as Gregorian, 2299161. 1582-10-10 is 2299166
      // as Julian but 2299156 as Gregorian, on the wrong side both times, and is refused.
      if (julian < gregorian_reform_day) return julian;
      const std::int64_t gregorian = gregorian_day(d);
      // The ten days between are in neither calendar.
      if (gregorian < gregorian_reform_day) return std::nullopt;
      return gregorian;
    }
    case calendar_kind::noleap:
      return fixed_year_day(d, noleap_starts);
    case calendar_kind::all_leap:
      return fixed_year_day(d, all_leap_starts);
    case calendar_kind::day360:
      return d.year * 360 + std::int64_t{d.month - 1} * 30 + d.day - 1;
  }
  return std::nullopt;
}

civil_date date_of(std::int64_t day, calendar_kind calendar) {
  switch (calendar) {
    case calendar_kind::proleptic_gregorian:
      return gregorian_date(day);
    case calendar_kind::julian:
      return julian_date(day);
    case calendar_kind::standard:
      return day < gregorian_reform_day ? julian_date(day) : gregorian_date(day);
    case calendar_kind::noleap:
      return fixed_year_date(day, noleap_starts);
    case calendar_kind::all_leap:
      return fixed_year_date(day, all_leap_starts);
    case calendar_kind::day360:
      break;
  }
  // Day 59 is in_year 59 of year 0: month 59 / 30 + 1 = 2, day 59 % 30 + 1 = 30, a valid 30
  // February in this calendar.
  const std::int64_t year = floor_divide(day, 360);
  const auto in_year = static_cast<int>(day - year * 360);
  return {year, in_year / 30 + 1, in_year % 30 + 1};
}

// Months and years are not taken, so cf_date gives no date for them.
std::optional<double> seconds_per_unit(std::string_view unit) {
  if (unit == "days" || unit == "day" || unit == "d") return 86400.0;
  if (unit == "hours" || unit == "hour" || unit == "hr" || unit == "h") return 3600.0;
  if (unit == "minutes" || unit == "minute" || unit == "min") return 60.0;
  if (unit == "seconds" || unit == "second" || unit == "sec" || unit == "s") return 1.0;
  return std::nullopt;
}

// A whole number at the front of `text`, taken off it.
template <class Number>
bool take_number(std::string_view& text, Number& value) {
  // from_chars skips no spaces and takes no plus sign, but does take a minus sign. On failure the
  // text is left as it was, so the caller can try something else on it.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

struct reference_time {
  civil_date date;
  std::int64_t seconds;  // into the day
};

// "1950-01-01", "1950-1-1 00:00:00", "1950-01-01T06:00:00Z",
// "2000-01-01 00:00:00.0 0:00" (a zone of UTC only).
std::optional<reference_time> parse_reference(std::string_view text) {
  reference_time reference{{0, 0, 0}, 0};
  const bool negative = take(text, '-');
  if (!take_number(text, reference.date.year) || !take(text, '-') ||
      !take_number(text, reference.date.month) || !take(text, '-') ||
      !take_number(text, reference.date.day)) {
    return std::nullopt;
  }
  // The sign was taken off before, so a year still negative here had two of them and is refused.
  if (reference.date.year < 0 || reference.date.year > farthest_reference_year) {
    return std::nullopt;
  }
  if (negative) reference.date.year = -reference.date.year;
  if (take(text, 'T') || take(text, ' ')) {
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (take_number(text, hours) && take(text, ':') && take_number(text, minutes)) {
      if (take(text, ':')) {
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, seconds);
        if (error != std::errc()) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
      }
      // Written as a negated range so that NaN, which from_chars can read, is refused as well.
      if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 ||
          !(seconds >= 0 && seconds < 60)) {
        return std::nullopt;
      }
      // Rounding may reach a whole day: 23:59:59.7 gives 86400. cf_date divides the total afresh,
      // so this carries into the next day.
      reference.seconds = hours * 3600 + minutes * 60 + std::llround(seconds);
    }
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!(text.empty() || text == "Z" || text == "UTC" || text == "0:00" || text == "00:00" ||
        text == "+00:00" || text == "+0:00" || text == "-00:00")) {
    return std::nullopt;
  }
  return reference;
}

}  // namespace

// Swappable by type, not by meaning: the value, then its units and calendar, as CF gives them.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::optional<std::string> cf_date(double value, std::string_view units,
                                   std::string_view calendar_name) {
  const auto calendar = calendar_of(calendar_name);
  const std::size_t since = units.find(" since ");
  if (!calendar || since == std::string_view::npos) return std::nullopt;
  const auto unit_seconds = seconds_per_unit(units.substr(0, since));
  const auto reference = parse_reference(units.substr(since + 7));
  if (!unit_seconds || !reference || !std::isfinite(value)) return std::nullopt;
  const double offset = value * *unit_seconds;
  // The negated comparison also refuses an infinite product of a finite value. Below this limit
  // llround cannot overflow, and a double still holds whole seconds exactly.
  if (!(std::fabs(offset) < latest_offset_seconds)) return std::nullopt;
  const auto reference_day = day_number(reference->date, *calendar);
  if (!reference_day) return std::nullopt;
  // 30 "hours since 1950-01-01" is 108000 seconds after day 2433283: day 2433284 and second 21600,
  // written as 1950-01-02 06:00. With -1 hour, rounding down gives the day before and second
  // 82800, 1949-12-31 23:00.
  const std::int64_t total =
      *reference_day * seconds_per_day + reference->seconds + std::llround(offset);
  const std::int64_t day = floor_divide(total, seconds_per_day);
  const std::int64_t second = total - day * seconds_per_day;
  const civil_date date = date_of(day, *calendar);
  char text[64];
  int length = std::snprintf(text, sizeof text, "%04lld-%02d-%02d",
                             static_cast<long long>(date.year), date.month, date.day);
  // Midnight is written as the date alone, and seconds are added only where they are not zero.
  // Each part is appended at length, so the order of these calls matters.
  if (second != 0) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            " %02lld:%02lld", static_cast<long long>(second / 3600),
                            static_cast<long long>(second / 60 % 60));
    if (second % 60 != 0) {
      std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ":%02lld",
                    static_cast<long long>(second % 60));
    }
  }
  return std::string(text);
}

}  // namespace sohc
