// The batch's summary, one row per entry and field: what sohc_batch writes,
// resumes and joins from, and sohc_quicklook draws. Its columns are this
// table and nothing else: each column's name, what its cells hold and
// whether it tells of the entry's run (the same on each of its rows) or of
// one field. The header, the row writer, the row check and the reader are
// made from it; adding a column is one entry here and the place where its
// value is computed.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace sohc {

enum summary_column : std::size_t {
  directory_column,
  status_column,
  diagnostic_column,
  field_column,
  valid_points_column,
  outliers_column,
  std_dev_column,
  mean_column,
  min_column,
  max_column,
  weighted_mean_column,
  weighted_std_dev_column,
  format_column,
  records_column,
  grid_column,
  dataset_bytes_column,
  dataset_modified_column,
  stamps_column,
  variable_column,
  file_column,
  region_column,
  units_column,
  record_column,
  date_column,
  level_column,
  level_value_column,
  level_units_column,
  notes_column,
  list_column,
  share_column,
  reading_column,
  summary_column_count,
};

// What a column's cells hold, as the batch writes them.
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
  file_stamps,   // the stamps of the files a run read, or empty
};

// Whether a column tells of the entry's run, and so holds the same on each
// of its rows, or of the row's field.
enum class column_scope { entry, field };

struct column_definition {
  summary_column column;
  std::string_view name;
  cell_kind kind;
  column_scope scope;
};

inline constexpr std::array<column_definition, summary_column_count> summary_columns = {{
    {directory_column, "directory", cell_kind::text, column_scope::entry},
    {status_column, "status", cell_kind::status, column_scope::entry},
    {diagnostic_column, "diagnostic", cell_kind::text, column_scope::entry},
    {field_column, "field", cell_kind::field_name, column_scope::field},
    {valid_points_column, "valid_points", cell_kind::count, column_scope::field},
    {outliers_column, "outliers", cell_kind::count, column_scope::field},
    {std_dev_column, "std_dev", cell_kind::real, column_scope::field},
    {mean_column, "mean", cell_kind::real, column_scope::field},
    {min_column, "min", cell_kind::single, column_scope::field},
    {max_column, "max", cell_kind::single, column_scope::field},
    {weighted_mean_column, "weighted_mean", cell_kind::real, column_scope::field},
    {weighted_std_dev_column, "weighted_std_dev", cell_kind::real, column_scope::field},
    {format_column, "format", cell_kind::format_name, column_scope::entry},
    {records_column, "records", cell_kind::whole_number, column_scope::field},
    {grid_column, "grid", cell_kind::dimensions, column_scope::field},
    {dataset_bytes_column, "dataset_bytes", cell_kind::whole_number, column_scope::entry},
    {dataset_modified_column, "dataset_modified", cell_kind::time_stamp, column_scope::entry},
    {stamps_column, "stamps", cell_kind::file_stamps, column_scope::entry},
    {variable_column, "variable", cell_kind::text, column_scope::field},
    {file_column, "file", cell_kind::text, column_scope::field},
    {region_column, "region", cell_kind::dimensions, column_scope::field},
    {units_column, "units", cell_kind::text, column_scope::field},
    {record_column, "record", cell_kind::whole_number, column_scope::field},
    {date_column, "date", cell_kind::text, column_scope::field},
    {level_column, "level", cell_kind::whole_number, column_scope::field},
    {level_value_column, "level_value", cell_kind::real, column_scope::field},
    {level_units_column, "level_units", cell_kind::text, column_scope::field},
    {notes_column, "notes", cell_kind::text, column_scope::field},
    {list_column, "list", cell_kind::list, column_scope::entry},
    {share_column, "share", cell_kind::share, column_scope::entry},
    {reading_column, "reading", cell_kind::text, column_scope::entry},
}};

static_assert(
    [] {
      std::size_t place = 0;
      for (const column_definition& definition : summary_columns) {
        if (definition.column != place++) return false;
      }
      return true;
    }(),
    "each column stands at its own place in the table");

// The name of a column, as the header row has it.
constexpr std::string_view column_name(summary_column column) {
  return summary_columns[column].name;
}

namespace summary_header_detail {

constexpr std::size_t header_length() {
  std::size_t length = 0;
  for (const column_definition& column : summary_columns) length += column.name.size() + 1;
  return length;
}

// The names, a comma between each two, and a line feed.
constexpr std::array<char, header_length()> header_text() {
  std::array<char, header_length()> text{};
  std::size_t at = 0;
  for (const column_definition& column : summary_columns) {
    if (at > 0) text[at++] = ',';
    for (const char c : column.name) text[at++] = c;
  }
  text[at] = '\n';
  return text;
}

inline constexpr auto header = header_text();

}  // namespace summary_header_detail

// How the header of every version's summary begins.
inline constexpr std::string_view summary_header_start = "directory,status,diagnostic,field,";

// The header row, with its line end.
inline constexpr std::string_view summary_header_row{summary_header_detail::header.data(),
                                                     summary_header_detail::header.size()};

// The status of an entry whose run ended in success.
inline constexpr std::string_view success_status = "0";

// How an entry's run ended, as its status cell tells: in success, in
// another status, or not at all (its batch ended before it ran).
enum class run_outcome : char { succeeded, failed, not_run };

constexpr run_outcome outcome_of(std::string_view status) {
  if (status.empty()) return run_outcome::not_run;
  return status == success_status ? run_outcome::succeeded : run_outcome::failed;
}

// Text cells that a spreadsheet would take for a formula are written with
// this in front; a reader drops it.
inline constexpr char text_cell_marker = '\'';

constexpr std::string_view unmarked_cell(std::string_view cell) {
  return cell.starts_with(text_cell_marker) ? cell.substr(1) : cell;
}

}  // namespace sohc
