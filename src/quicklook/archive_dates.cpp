#include "quicklook/archive_dates.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace sohc::quicklook {
namespace {

constexpr int months_a_year = 12;
constexpr int seconds_a_day = 86400;
// The month lengths a day is spread over: the Gregorian ones, which every
// model calendar is within a day or two of; a day past them (30 February
// of a 360-day year) is held at the month's end.
constexpr std::array<int, 12> month_days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr double latest_share = 0.999;
// Years beyond this are no record's: they would not count in months.
constexpr std::int64_t farthest_year = 1'000'000'000;

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Exactly `digits` decimal digits at the front of `text`, taken off it.
bool take_digits(std::string_view& text, std::size_t digits, int& value) {
  if (text.size() < digits) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
  if (error != std::errc() || end != text.data() + digits) return false;
  text.remove_prefix(digits);
  return true;
}

bool take_year(std::string_view& text, std::int64_t& year) {
  const bool negative = take(text, '-');
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
  const auto digits = static_cast<std::size_t>(end - text.data());
  if (error != std::errc() || digits == 0 || year < 0 || year > farthest_year) return false;
  text.remove_prefix(digits);
  if (negative) year = -year;
  return true;
}

// "hh:mm", then ":ss" and a fraction where there are, into seconds.
bool take_time(std::string_view& text, int& second) {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (!take_digits(text, 2, hours) || !take(text, ':') || !take_digits(text, 2, minutes)) {
    return false;
  }
  if (take(text, ':')) {
    if (!take_digits(text, 2, seconds)) return false;
    if (take(text, '.')) {
      while (!text.empty() && text.front() >= '0' && text.front() <= '9') text.remove_prefix(1);
    }
  }
  if (hours > 23 || minutes > 59 || seconds > 60) return false;
  second = std::min(hours * 3600 + minutes * 60 + seconds, seconds_a_day - 1);
  return true;
}

}  // namespace

std::optional<archive_date> read_archive_date(std::string_view text) {
  archive_date date{0, 0, 0, 0};
  if (!take_year(text, date.year) || !take(text, '-') || !take_digits(text, 2, date.month) ||
      !take(text, '-') || !take_digits(text, 2, date.day)) {
    return std::nullopt;
  }
  if (date.month < 1 || date.month > months_a_year || date.day < 1 || date.day > 31) {
    return std::nullopt;
  }
  if ((take(text, 'T') || take(text, ' ')) && !take_time(text, date.second)) return std::nullopt;
  take(text, 'Z');
  if (!text.empty()) return std::nullopt;
  return date;
}

double month_position(const archive_date& date) {
  const int length = month_days[static_cast<std::size_t>(date.month - 1)];
  const double days = date.day - 1 + static_cast<double>(date.second) / seconds_a_day;
  return static_cast<double>(date.year * months_a_year + date.month - 1) +
         std::min(days / length, latest_share);
}

year_month month_at(std::int64_t month) {
  const std::int64_t year =
      month >= 0 ? month / months_a_year : -((-month + months_a_year - 1) / months_a_year);
  return {year, static_cast<int>(month - year * months_a_year) + 1};
}

std::string month_text(const year_month& month) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d", static_cast<long long>(month.year), month.month);
  return text;
}

}  // namespace sohc::quicklook
