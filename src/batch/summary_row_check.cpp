#include "batch/summary_row_check.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "batch/list_fingerprint.hpp"
#include "batch/printable_text.hpp"
#include "batch/shard.hpp"
#include "batch/summary_table.hpp"
#include "reader_protocol/reader_protocol.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::batch {
namespace {

// What a column holds, as the batch writes it.
enum class cell_kind {
  text,          // printable, marked where it begins like a formula
  status,        // "0", an exit status, "signal N", "timed out", or empty (not run)
  field_name,    // the row's field
  count,         // a whole number of grid points, as a double is written
  real,          // a double's shortest text
  single,        // a float's value, as the double it widens to
  format_name,   // a dataset format's name, or empty
  whole_number,  // or empty
  dimensions,    // "ROWSxCOLUMNS", or empty
  time_stamp,    // "2026-12-15T19:47:07.123456789Z", or empty
  list,          // the list's fingerprint
  share,         // the part of the list the batch took
};

constexpr cell_kind kind_of(summary_column column) {
  switch (column) {
    case status_column:
      return cell_kind::status;
    case field_column:
      return cell_kind::field_name;
    case valid_points_column:
    case outliers_column:
      return cell_kind::count;
    case std_dev_column:
    case mean_column:
      return cell_kind::real;
    case min_column:
    case max_column:
      return cell_kind::single;
    case format_column:
      return cell_kind::format_name;
    case records_column:
    case dataset_bytes_column:
      return cell_kind::whole_number;
    case grid_column:
    case region_column:
      return cell_kind::dimensions;
    case dataset_modified_column:
      return cell_kind::time_stamp;
    case directory_column:
    case diagnostic_column:
    case variable_column:
    case file_column:
    case units_column:
    case date_column:
    case notes_column:
    case reading_column:
      return cell_kind::text;
    case list_column:
      return cell_kind::list;
    case share_column:
      return cell_kind::share;
    case summary_column_count:
      break;
  }
  return cell_kind::text;
}

constexpr std::string_view time_stamp_shape = "0000-00-00T00:00:00.000000000Z";
constexpr std::uint64_t most_signal = 64;
constexpr std::uint64_t most_exit_status = 255;

// The cell's text parsed as a double, and written again as the batch
// writes one; nothing when it is not a number.
std::optional<double> number_as_written(std::string_view cell) {
  double value = 0;
  const char* end = cell.data() + cell.size();
  const auto [stop, error] = std::from_chars(cell.data(), end, value);
  if (cell.empty() || error != std::errc() || stop != end) return std::nullopt;
  std::array<char, 64> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  if (std::string_view(text.data(), static_cast<std::size_t>(written - text.data())) != cell) {
    return std::nullopt;
  }
  return value;
}

bool is_whole_number(std::string_view cell, std::uint64_t most = UINT64_MAX) {
  std::uint64_t value = 0;
  const char* end = cell.data() + cell.size();
  const auto [stop, error] = std::from_chars(cell.data(), end, value);
  return !cell.empty() && error == std::errc() && stop == end && value <= most &&
         std::to_string(value) == cell;
}

bool is_dimensions(std::string_view cell) {
  const std::size_t times = cell.find('x');
  return times != std::string_view::npos && is_whole_number(cell.substr(0, times)) &&
         is_whole_number(cell.substr(times + 1));
}

bool is_time_stamp(std::string_view cell) {
  if (cell.size() != time_stamp_shape.size()) return false;
  for (std::size_t k = 0; k < cell.size(); ++k) {
    const bool digit = cell[k] >= '0' && cell[k] <= '9';
    if (time_stamp_shape[k] == '0' ? !digit : cell[k] != time_stamp_shape[k]) return false;
  }
  return true;
}

bool is_status(std::string_view cell) {
  constexpr std::string_view signal_prefix = "signal ";
  if (cell.empty() || cell == "timed out") return true;
  if (cell.starts_with(signal_prefix)) {
    return is_whole_number(cell.substr(signal_prefix.size()), most_signal);
  }
  return is_whole_number(cell, most_exit_status);
}

// What is wrong with one cell of the row of field `field`, by its kind;
// empty when nothing is.
std::string cell_fault(cell_kind kind, const std::string& cell, std::size_t field) {
  switch (kind) {
    case cell_kind::text:
      return all_printable(cell) && is_marked_as_written(cell)
                 ? ""
                 : "not printable text marked as the batch marks it";
    case cell_kind::status:
      return is_status(cell) ? "" : "not a status";
    case cell_kind::field_name:
      return cell == field_table[field].variable_name ? "" : "not the field of its place";
    case cell_kind::count: {
      const auto value = number_as_written(cell);
      return cell.empty() ||
                     (value && *value >= 0 && *value <= static_cast<double>(largest_field_points) &&
                      std::trunc(*value) == *value)
                 ? ""
                 : "not a count of points as the batch writes it";
    }
    case cell_kind::real:
      return cell.empty() || number_as_written(cell) ? "" : "not a number as the batch writes it";
    case cell_kind::single: {
      const auto value = number_as_written(cell);
      return cell.empty() || (value && (std::isnan(*value) ||
                                        static_cast<double>(static_cast<float>(*value)) == *value))
                 ? ""
                 : "not a single-precision value as the batch writes it";
    }
    case cell_kind::format_name:
      return cell.empty() || is_format_name(cell) ? "" : "not a format's name";
    case cell_kind::whole_number:
      return cell.empty() || is_whole_number(cell) ? "" : "not a whole number";
    case cell_kind::dimensions:
      return cell.empty() || is_dimensions(cell) ? "" : "not rows by columns";
    case cell_kind::time_stamp:
      return cell.empty() || is_time_stamp(cell) ? "" : "not a time as the batch writes it";
    case cell_kind::list:
      return is_list_fingerprint(cell) ? "" : "not a list's fingerprint";
    case cell_kind::share:
      return is_share_text(cell) ? "" : "not a part of a list";
  }
  return {};
}

// The statistics are all there, after a success, or none.
std::string statistics_fault(const std::vector<std::string>& fields) {
  const bool succeeded = fields[status_column] == success_status;
  for (const summary_column column : {valid_points_column, outliers_column, std_dev_column,
                                      mean_column, min_column, max_column}) {
    if (fields[column].empty() == succeeded) {
      return succeeded ? "a success without its statistics" : "statistics without a success";
    }
  }
  return {};
}

// The row's text as the batch writes its cells.
std::string written_again(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t column = 0; column < fields.size(); ++column) {
    if (column > 0) text += ',';
    const std::string& cell = fields[column];
    text += cell.starts_with(text_cell_marker) ? csv_field_quoted(cell) : csv_field(cell);
  }
  return text + '\n';
}

}  // namespace

// The name of a column, as the header row has it.
std::string_view column_name(summary_column column) {
  std::string_view header = summary_header_row.substr(0, summary_header_row.size() - 1);
  for (std::size_t k = 0; k < column; ++k) header.remove_prefix(header.find(',') + 1);
  return header.substr(0, header.find(','));
}

std::string row_fault(const std::vector<std::string>& fields, std::string_view text,
                      std::size_t field) {
  for (std::size_t column = 0; column < summary_column_count; ++column) {
    const auto named = static_cast<summary_column>(column);
    const std::string fault = cell_fault(kind_of(named), fields[column], field);
    if (!fault.empty()) {
      return std::string(column_name(named)) + ": " + fault;
    }
  }
  std::string fault = statistics_fault(fields);
  if (fault.empty() && written_again(fields) != text) fault = "not quoted as the batch quotes";
  return fault;
}

}  // namespace sohc::batch
