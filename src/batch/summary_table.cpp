#include "batch/summary_table.hpp"

#include <cstddef>

#include "common/shown_text.hpp"
#include "fields/field_notes_text.hpp"
#include "fields/field_table.hpp"
#include "summary/summary_cells.hpp"
#include "summary/summary_row.hpp"

namespace sohc::batch {
namespace {

constexpr const char* not_run_diagnostic = "not run";

void set_statistics(summary_row& row, const field_stats& stats) {
  row.set(valid_points_column, number_cell(stats.valid_count));
  row.set(outliers_column, number_cell(stats.outlier_count));
  row.set(std_dev_column, number_cell(stats.std_dev));
  row.set(mean_column, number_cell(stats.mean));
  row.set(min_column, number_cell(stats.min_value));
  row.set(max_column, number_cell(stats.max_value));
}

// What was read of one field: the format, the records of its variable (of
// a variable with three or four dimensions) and its whole grid, rows by columns.
void set_description(summary_row& row, const dataset_description& description, std::size_t field) {
  const variable_shape& shape = description.shapes[field];
  row.set(format_column, format_name(description.format));
  if (shape.records() > 0) row.set(records_column, std::to_string(shape.records()));
  if (shape.rank >= 2) row.set(grid_column, dimensions_cell(shape.rows(), shape.columns()));
}

// Where the field was read from: its variable and the file in the
// directory; for a run that succeeded, the region read (rows by columns),
// the field's units, the record's date and notes on what the run found.
void set_source(summary_row& row, const directory_outcome& outcome, const reading_choice& reading,
                std::size_t field) {
  if (outcome.how != directory_outcome::ending::not_run) {
    const field_choice& chosen = reading.fields[field];
    row.set(variable_column, shown_text(chosen.variable));
    const std::string& dataset = outcome.dataset.empty() ? reading.dataset : outcome.dataset;
    row.set(file_column, shown_text(chosen.file.empty() ? dataset : chosen.file));
  }
  if (outcome.statistics) {
    const auto& read = outcome.readings[field];
    row.set(region_column, dimensions_cell(read.extent.rows, read.extent.columns));
    row.set(units_column, shown_text(read.units));
    row.set(date_column, read.date);
    if (reading.level) row.set(level_column, std::to_string(*reading.level));
    if (read.level_value) {
      row.set(level_value_column, number_cell(*read.level_value));
      row.set(level_units_column, shown_text(read.level_units));
    }
    row.set(notes_column, notes_text(read.notes));
  }
}

}  // namespace

directory_outcome not_run_outcome() {
  directory_outcome outcome;
  outcome.how = directory_outcome::ending::not_run;
  outcome.diagnostic = not_run_diagnostic;
  return outcome;
}

std::string status_text(const directory_outcome& outcome) {
  switch (outcome.how) {
    case directory_outcome::ending::timed_out:
      return std::string(timed_out_status);
    case directory_outcome::ending::signalled:
      return std::string(signal_status_prefix) + std::to_string(outcome.code);
    case directory_outcome::ending::not_run:
      return {};
    case directory_outcome::ending::exited:
      break;
  }
  return std::to_string(outcome.code);
}

std::string summary_rows(std::string_view directory, const directory_outcome& outcome,
                         const reading_choice& reading, const summary_origin& origin) {
  std::string rows;
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    if (!reading.reads(k)) continue;
    summary_row row;
    row.set(directory_column, shown_text(directory));
    row.set(status_column, status_text(outcome));
    row.set(diagnostic_column, shown_text(outcome.diagnostic));
    row.set(field_column, field_table[k].variable_name);
    if (outcome.statistics) set_statistics(row, (*outcome.statistics)[k]);
    if (outcome.statistics && outcome.weighted) {
      row.set(weighted_mean_column, number_cell((*outcome.weighted)[k].mean));
      row.set(weighted_std_dev_column, number_cell((*outcome.weighted)[k].std_dev));
    }
    if (outcome.description) set_description(row, *outcome.description, k);
    if (outcome.stamp) {
      row.set(dataset_bytes_column, std::to_string(outcome.stamp->bytes));
      row.set(dataset_modified_column, outcome.stamp->modified);
    }
    row.set(stamps_column, stamps_cell(outcome.files_read));
    set_source(row, outcome, reading, k);
    row.set(list_column, origin.list);
    row.set(share_column, origin.share);
    row.set(reading_column, origin.reading);
    rows += row.written();
  }
  return rows;
}

}  // namespace sohc::batch
