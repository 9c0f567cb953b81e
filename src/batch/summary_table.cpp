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
// directory.
void set_source(summary_row& row, const directory_outcome& outcome, const reading_choice& reading,
                std::size_t field) {
  if (outcome.how == directory_outcome::ending::not_run) return;
  const field_choice& chosen = reading.fields[field];
  row.set(variable_column, shown_text(chosen.variable));
  const std::string& dataset = outcome.dataset.empty() ? reading.dataset : outcome.dataset;
  row.set(file_column, shown_text(chosen.file.empty() ? dataset : chosen.file));
}

// What a successful run read of the field in one record: its statistics,
// the region read (rows by columns), the field's units, the record (of a
// series) and its date, and notes on what the run found.
void set_record(summary_row& row, const directory_outcome::record_read& record,
                const reading_choice& reading, std::size_t field) {
  set_statistics(row, record.statistics[field]);
  if (record.weighted) {
    row.set(weighted_mean_column, number_cell((*record.weighted)[field].mean));
    row.set(weighted_std_dev_column, number_cell((*record.weighted)[field].std_dev));
  }
  if (reading.records) row.set(record_column, std::to_string(record.record));
  const auto& read = record.readings[field];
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

// The row of field `field` in the record set `record_set` of the entry's
// rows.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the set, then the field, as rows go.
std::string summary_row_of(std::string_view directory, const directory_outcome& outcome,
                           std::size_t record_set, std::size_t field, const reading_choice& reading,
                           const summary_origin& origin) {
  summary_row row;
  row.set(directory_column, shown_text(directory));
  row.set(status_column, status_text(outcome));
  row.set(diagnostic_column, shown_text(outcome.diagnostic));
  row.set(field_column, field_table[field].variable_name);
  if (record_set < outcome.records.size()) {
    set_record(row, outcome.records[record_set], reading, field);
  }
  if (outcome.description) set_description(row, *outcome.description, field);
  if (outcome.stamp) {
    row.set(dataset_bytes_column, std::to_string(outcome.stamp->bytes));
    row.set(dataset_modified_column, outcome.stamp->modified);
  }
  row.set(stamps_column, stamps_cell(outcome.files_read));
  set_source(row, outcome, reading, field);
  row.set(list_column, origin.list);
  row.set(share_column, origin.share);
  row.set(reading_column, origin.reading);
  return row.written();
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
  // A run that did not succeed has one row a field, of no record.
  const std::size_t record_sets = std::max<std::size_t>(outcome.records.size(), 1);
  for (std::size_t r = 0; r < record_sets; ++r) {
    for (std::size_t k = 0; k < field_table.size(); ++k) {
      if (reading.reads(k)) rows += summary_row_of(directory, outcome, r, k, reading, origin);
    }
  }
  return rows;
}

}  // namespace sohc::batch
