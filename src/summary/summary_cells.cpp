/*
 * Turns summary values into cell text and checks cells read back against the same forms. Most
 * checks are strict: a cell passes only if it is spelled as the writers spell it, which the number
 * and stamp readers ensure by parsing the text, writing the value again and comparing. The larger
 * forms are built from the smaller, so stamps, dimensions, lists and shares all rest on
 * is_whole_number for their counts. No function keeps state between calls, and a malformed cell
 * gives false or nullopt.
 */
#include "summary/summary_cells.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "summary/summary_columns.hpp"

namespace sohc {
namespace {

// The characters that make a spreadsheet take a cell for a formula.
constexpr std::string_view formula_starts = "=+-@\t\r";

// A '0' here stands for any digit; every other character must appear as it is.
constexpr std::string_view time_stamp_shape = "0000-00-00T00:00:00.000000000Z";
constexpr std::uint64_t most_signal = 64;
constexpr std::uint64_t most_exit_status = 255;

constexpr std::string_view hash_name = ":sha256:";
constexpr std::size_t digest_digits = 64;

constexpr std::string_view block_share_prefix = "block ";
constexpr std::string_view shard_share_prefix = "shard ";

// "A:B" (with `separator` between), each a count of a list's entries as
// written.
bool is_pair_of_counts(std::string_view text, char separator) {
  // Splits at the first separator, so a second one ends up in the right-hand part and is refused
  // there: "20:3:1" leaves "3:1", which is no whole number.
  const std::size_t at = text.find(separator);
  return at != std::string_view::npos && is_whole_number(text.substr(0, at), most_list_entries) &&
         is_whole_number(text.substr(at + 1), most_list_entries);
}

}  // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return csv_field_quoted(text);
}

std::string csv_field_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside the field is doubled, so a"b becomes "a""b" with its enclosing quotes.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_text_cell(std::string_view text) {
  // The empty test must come first, as front() needs a character. Text that already begins with
  // the marker gets a second one, or a reader dropping one character would lose part of the text
  // itself.
  if (text.empty() || (formula_starts.find(text.front()) == std::string_view::npos &&
                       text.front() != text_cell_marker)) {
    return csv_field(text);
  }
  std::string marked(1, text_cell_marker);
  marked += text;
  // Quoted whatever it holds, as the usual advice for such cells has it.
  return csv_field_quoted(marked);
}

bool is_marked_as_written(std::string_view cell) {
  if (cell.empty()) return true;
  if (formula_starts.find(cell.front()) != std::string_view::npos) return false;
  if (cell.front() != text_cell_marker) return true;
  // A leading marker must have a reason behind it: '=1 and ''a pass, while 'a and a lone ' are
  // refused, since csv_text_cell would not have marked a or the empty text.
  return cell.size() > 1 &&
         (formula_starts.find(cell[1]) != std::string_view::npos || cell[1] == text_cell_marker);
}

// std::to_chars without a precision writes the shortest text that reads
// back to the same value.
std::string number_cell(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room and its error code needs no test.
  std::array<char, 64> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return {text.data(), end};
}

std::optional<double> number_as_written(std::string_view cell) {
  double value = 0;
  const char* end = cell.data() + cell.size();
  const auto [stop, error] = std::from_chars(cell.data(), end, value);
  if (cell.empty() || error != std::errc() || stop != end) return std::nullopt;
  // Refuses other spellings of the same value: "1.50" reads as 1.5, which is written "1.5".
  // Comparing texts rather than values also lets "nan" through, though NaN never equals itself.
  if (number_cell(value) != cell) return std::nullopt;
  return value;
}

bool is_whole_number(std::string_view cell, std::uint64_t most) {
  std::uint64_t value = 0;
  const char* end = cell.data() + cell.size();
  const auto [stop, error] = std::from_chars(cell.data(), end, value);
  // Overflow is caught by the error code, trailing text by stop, and leading zeros by the last
  // comparison: "007" reads as 7 and is written "7".
  return !cell.empty() && error == std::errc() && stop == end && value <= most &&
         std::to_string(value) == cell;
}

std::string dimensions_cell(std::uint64_t rows, std::uint64_t columns) {
  return std::to_string(rows) + 'x' + std::to_string(columns);
}

bool is_dimensions(std::string_view cell) {
  const std::size_t times = cell.find('x');
  return times != std::string_view::npos && is_whole_number(cell.substr(0, times)) &&
         is_whole_number(cell.substr(times + 1));
}

// Checks the form only, character by character; whether the digits make a real date or hour is not
// looked at.
bool is_time_stamp(std::string_view cell) {
  if (cell.size() != time_stamp_shape.size()) return false;
  for (std::size_t k = 0; k < cell.size(); ++k) {
    const bool digit = cell[k] >= '0' && cell[k] <= '9';
    if (time_stamp_shape[k] == '0' ? !digit : cell[k] != time_stamp_shape[k]) return false;
  }
  return true;
}

bool is_status(std::string_view cell) {
  if (cell.empty() || cell == timed_out_status) return true;
  if (cell.starts_with(signal_status_prefix)) {
    return is_whole_number(cell.substr(signal_status_prefix.size()), most_signal);
  }
  return is_whole_number(cell, most_exit_status);
}

namespace {

// "SECONDS.NANOSECONDS", the nanoseconds in nine digits.
std::string time_text(std::int64_t seconds, std::int64_t nanoseconds) {
  std::string nine = std::to_string(nanoseconds);
  // Pads on the left, so 5 nanoseconds become "000000005". The min keeps the unsigned subtraction
  // from wrapping round if the text is longer than nine characters.
  nine.insert(0, 9 - std::min<std::size_t>(nine.size(), 9), '0');
  return std::to_string(seconds) + '.' + nine;
}

constexpr std::int64_t nanoseconds_a_second = 1'000'000'000;

bool read_time(std::string_view text, std::int64_t& seconds, std::int64_t& nanoseconds) {
  const std::size_t point = text.find('.');
  // Exactly nine characters must follow the point, since "1.5" would otherwise read as 5
  // nanoseconds instead of half a second.
  if (point == std::string_view::npos || text.size() - point - 1 != 9) return false;
  const auto whole = [](std::string_view part, std::int64_t& value) {
    const char* end = part.data() + part.size();
    const auto [stop, error] = std::from_chars(part.data(), end, value);
    return !part.empty() && error == std::errc() && stop == end;
  };
  // The parser accepts a minus sign, so the range test is needed: "-00000001" has nine characters
  // and reads as -1. Seconds may be negative. They may already be stored when the nanoseconds
  // fail, so the outputs count only on true.
  return whole(text.substr(0, point), seconds) && whole(text.substr(point + 1), nanoseconds) &&
         nanoseconds >= 0 && nanoseconds < nanoseconds_a_second;
}

// Gives one part more than there are separators, empty parts included; an empty text gives one
// empty part. The parts are views into the text and must not outlive it.
std::vector<std::string_view> parts_of(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    // For the last part end is npos, and the huge length is cut by substr to what remains.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string stamps_cell(std::span<const file_stamp> stamps) {
  std::string cell;
  for (const file_stamp& stamp : stamps) {
    if (!cell.empty()) cell += ';';
    cell += std::to_string(stamp.device) + ':' + std::to_string(stamp.inode) + ':' +
            std::to_string(stamp.bytes) + ':' +
            time_text(stamp.modified_seconds, stamp.modified_nanoseconds) + ':' +
            time_text(stamp.changed_seconds, stamp.changed_nanoseconds);
  }
  return cell;
}

std::optional<std::vector<file_stamp>> stamps_in(std::string_view cell) {
  std::vector<file_stamp> stamps;
  // Needed because parts_of would give one empty part here, which the count of five below refuses.
  if (cell.empty()) return stamps;
  for (const std::string_view text : parts_of(cell, ';')) {
    const std::vector<std::string_view> parts = parts_of(text, ':');
    file_stamp stamp{};
    const auto number = [](std::string_view part, std::uint64_t& value) {
      if (!is_whole_number(part)) return false;
      std::from_chars(part.data(), part.data() + part.size(), value);
      return true;
    };
    // The count is tested first, so the indexing after it stays in range.
    if (parts.size() != 5 || !number(parts[0], stamp.device) || !number(parts[1], stamp.inode) ||
        !number(parts[2], stamp.bytes) ||
        !read_time(parts[3], stamp.modified_seconds, stamp.modified_nanoseconds) ||
        !read_time(parts[4], stamp.changed_seconds, stamp.changed_nanoseconds)) {
      return std::nullopt;
    }
    stamps.push_back(stamp);
  }
  // Catches what the time parser lets through, such as seconds written "007".
  if (stamps_cell(stamps) != cell) return std::nullopt;
  return stamps;
}

const char* format_name(dataset_format format) {
  switch (format) {
    case dataset_format::classic:
      return "classic";
    case dataset_format::offset64:
      return "64-bit offset";
    case dataset_format::cdf5:
      return "64-bit data";
    case dataset_format::netcdf4:
      return "netCDF-4";
    case dataset_format::netcdf4_classic_model:
      return "netCDF-4 classic model";
    case dataset_format::unknown:
      break;
  }
  return "";
}

bool is_format_name(std::string_view name) {
  // A new format must be added here as well as in format_name, or its own name is refused. The
  // unknown format is left out, so an empty name is not accepted.
  for (const dataset_format format :
       {dataset_format::classic, dataset_format::offset64, dataset_format::cdf5,
        dataset_format::netcdf4, dataset_format::netcdf4_classic_model}) {
    if (name == format_name(format)) return true;
  }
  return false;
}

std::string list_cell(std::size_t entries, std::string_view sha256_hex) {
  return std::to_string(entries) + std::string(hash_name) + std::string(sha256_hex);
}

bool is_list_cell(std::string_view text) {
  const std::size_t name = text.find(hash_name);
  if (name == std::string_view::npos) return false;
  const std::string_view digest = text.substr(name + hash_name.size());
  // Upper-case hexadecimal digits are refused, so list_cell must be given the digest in lower
  // case.
  return is_whole_number(text.substr(0, name)) && digest.size() == digest_digits &&
         std::all_of(digest.begin(), digest.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The size comes before the index here, but shard_share_cell puts the index first. Swapped
// arguments still compile, and is_share_cell bounds each number on its own, so it does not notice
// them.
std::string block_share_cell(std::size_t size, std::size_t index) {
  return std::string(block_share_prefix) + std::to_string(size) + ':' + std::to_string(index);
}

std::string shard_share_cell(std::size_t index, std::size_t count) {
  return std::string(shard_share_prefix) + std::to_string(index) + '/' + std::to_string(count);
}

bool is_share_cell(std::string_view text) {
  if (text == whole_list_share) return true;
  if (text.starts_with(block_share_prefix)) {
    return is_pair_of_counts(text.substr(block_share_prefix.size()), ':');
  }
  return text.starts_with(shard_share_prefix) &&
         is_pair_of_counts(text.substr(shard_share_prefix.size()), '/');
}

}  // namespace sohc
