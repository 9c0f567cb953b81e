// The columns of the batch's summary, one row per directory and field: the
// batch writes and resumes from it, sohc_quicklook draws it.
#pragma once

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
  format_column,
  records_column,
  grid_column,
  dataset_bytes_column,
  dataset_modified_column,
  variable_column,
  file_column,
  region_column,
  units_column,
  date_column,
  notes_column,
  list_column,
  share_column,
  reading_column,
  summary_column_count,
};

// The header row, with its line end.
inline constexpr std::string_view summary_header_row =
    "directory,status,diagnostic,field,valid_points,outliers,std_dev,mean,min,max,"
    "format,records,grid,dataset_bytes,dataset_modified,variable,file,region,units,date,notes,"
    "list,share,reading\n";

// The status of a directory that ran to success.
inline constexpr std::string_view success_status = "0";

// Text cells that a spreadsheet would take for a formula are written with
// this in front; a reader drops it.
inline constexpr char text_cell_marker = '\'';

inline std::string_view unmarked_cell(std::string_view cell) {
  return cell.starts_with(text_cell_marker) ? cell.substr(1) : cell;
}

}  // namespace sohc
