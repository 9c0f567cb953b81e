/*
 * Decides whether a row read back is exactly what the batch would have written, and names the
 * first thing that differs. Each cell is first checked alone by its column's kind, then the
 * statistics are checked against the status, and last the whole row is written again and compared
 * with its text. Nothing is kept between rows. The cells are indexed by column unchecked, so the
 * caller must pass a row with a cell for every summary column.
 */
#include "summary/summary_row_check.hpp"

#include <cmath>

#include "common/shown_text.hpp"
#include "fields/field_table.hpp"
#include "reader_protocol/reader_protocol.hpp"
#include "summary/summary_cells.hpp"
#include "summary/summary_columns.hpp"

namespace sohc {
namespace {

// NaN fails both comparisons and infinity the upper one, so neither passes as a count; the
// truncation turns away fractions such as 12.5.
bool is_count_of_points(double value) {
  return value >= 0 && value <= static_cast<double>(largest_field_points) &&
         std::trunc(value) == value;
}

// A value passes if it survives the trip through float: 0.5 does, the double nearest 0.1 does not.
// NaN is let through first because it never equals itself.
bool is_single(double value) {
  return std::isnan(value) || static_cast<double>(static_cast<float>(value)) == value;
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
      return cell.empty() || (value && is_count_of_points(*value))
                 ? ""
                 : "not a count of points as the batch writes it";
    }
    case cell_kind::real:
      return cell.empty() || number_as_written(cell) ? "" : "not a number as the batch writes it";
    case cell_kind::single: {
      const auto value = number_as_written(cell);
      return cell.empty() || (value && is_single(*value))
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
      return is_list_cell(cell) ? "" : "not a list's fingerprint";
    case cell_kind::share:
      return is_share_cell(cell) ? "" : "not a part of a list";
    case cell_kind::file_stamps:
      return stamps_in(cell) ? "" : "not the stamps of files as the batch writes them";
  }
  return {};
}

// The statistics are all there, after a success, or none.
std::string statistics_fault(const std::vector<std::string>& fields) {
  const bool succeeded = fields[status_column] == success_status;
  for (const summary_column column : {valid_points_column, outliers_column, std_dev_column,
                                      mean_column, min_column, max_column}) {
    // One comparison covers both faults: an empty mean after a success (true == true) and a filled
    // one without a success (false == false).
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
    // This has to quote as summary_row::written does, or rows the batch wrote itself would be
    // refused. A cell that begins with the marker is quoted whatever else it holds.
    text += cell.starts_with(text_cell_marker) ? csv_field_quoted(cell) : csv_field(cell);
  }
  // The line end is part of the comparison, so a last row cut off before its newline does not
  // match.
  return text + '\n';
}

}  // namespace

std::string row_fault(const std::vector<std::string>& fields, std::string_view text,
                      std::size_t field) {
  for (const column_definition& column : summary_columns) {
    const std::string fault = cell_fault(column.kind, fields[column.column], field);
    if (!fault.empty()) return std::string(column.name) + ": " + fault;
  }
  std::string fault = statistics_fault(fields);
  // Parsing drops the quotes, so a needlessly quoted number passes every cell check and shows up
  // only in this comparison of the text.
  if (fault.empty() && written_again(fields) != text) fault = "not quoted as the batch quotes";
  return fault;
}

}  // namespace sohc
