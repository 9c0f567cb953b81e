#include "batch/summary_table.hpp"

#include <array>
#include <charconv>
#include <cstddef>

#include "batch/printable_text.hpp"
#include "run/field_notes_text.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::batch {
namespace {

constexpr const char* not_run_diagnostic = "not run";

// The characters that make a spreadsheet take a cell for a formula.
constexpr std::string_view formula_starts = "=+-@\t\r";

// std::to_chars without a precision writes the shortest text that reads
// back to the same value (nan and inf for the special values). Every number
// is written as a double, the type every CSV reader reads it as, so that it
// reads back to exactly the value the statistics are computed from (the
// minimum and maximum are single-precision values, widened exactly).
template <class Number>
void append_number(std::string& row, Number number) {
  const auto value = static_cast<double>(number);
  std::array<char, 64> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  row.append(text.data(), end);
}

void append_statistics(std::string& row, const field_stats& stats) {
  append_number(row, stats.valid_count);
  row += ',';
  append_number(row, stats.outlier_count);
  row += ',';
  append_number(row, stats.std_dev);
  row += ',';
  append_number(row, stats.mean);
  row += ',';
  append_number(row, stats.min_value);
  row += ',';
  append_number(row, stats.max_value);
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
      return "timed out";
    case directory_outcome::ending::signalled:
      return "signal " + std::to_string(outcome.code);
    case directory_outcome::ending::not_run:
      return {};
    case directory_outcome::ending::exited:
      break;
  }
  return std::to_string(outcome.code);
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return csv_field_quoted(text);
}

std::string csv_field_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_text_cell(std::string_view text) {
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
  return cell.size() > 1 &&
         (formula_starts.find(cell[1]) != std::string_view::npos || cell[1] == text_cell_marker);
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
  for (const dataset_format format :
       {dataset_format::classic, dataset_format::offset64, dataset_format::cdf5,
        dataset_format::netcdf4, dataset_format::netcdf4_classic_model}) {
    if (name == format_name(format)) return true;
  }
  return false;
}

// What was read of one field: the format, the records of its variable (of
// a variable with three dimensions) and its whole grid, rows by columns.
void append_description(std::string& row, const dataset_description& description,
                        std::size_t field) {
  const variable_shape& shape = description.shapes[field];
  row += format_name(description.format);
  row += ',';
  if (shape.rank == 3) row += std::to_string(shape.lengths[0]);
  row += ',';
  if (shape.rank >= 2) {
    row += std::to_string(shape.lengths[1]) + 'x' + std::to_string(shape.lengths[2]);
  }
}

// Where the field was read from: its variable and the file in the
// directory; for a run that succeeded, the region read (rows by columns),
// the field's units, the record's date and notes on what the run found.
void append_source(std::string& row, const directory_outcome& outcome,
                   const reading_choice& reading, std::size_t field) {
  if (outcome.how != directory_outcome::ending::not_run) {
    const field_choice& chosen = reading.fields[field];
    row += csv_text_cell(shown_text(chosen.variable));
    row += ',';
    row += csv_text_cell(shown_text(chosen.file.empty() ? reading.dataset : chosen.file));
  } else {
    row += ',';
  }
  row += ',';
  if (outcome.statistics) {
    const auto& read = outcome.readings[field];
    row += std::to_string(read.extent.rows) + 'x' + std::to_string(read.extent.columns);
    row += ',' + csv_text_cell(shown_text(read.units)) + ',' + csv_text_cell(read.date) + ',' +
           csv_text_cell(notes_text(read.notes));
  } else {
    row += ",,,";
  }
}

std::string summary_rows(std::string_view directory, const directory_outcome& outcome,
                         const reading_choice& reading, const summary_origin& origin) {
  const std::string start = csv_text_cell(shown_text(directory)) + ',' +
                            csv_text_cell(status_text(outcome)) + ',' +
                            csv_text_cell(shown_text(outcome.diagnostic)) + ',';
  std::string rows;
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    rows += start;
    rows += field_table[k].variable_name;
    if (outcome.statistics) {
      rows += ',';
      append_statistics(rows, (*outcome.statistics)[k]);
    } else {
      rows += ",,,,,,";
    }
    rows += ',';
    if (outcome.description)
      append_description(rows, *outcome.description, k);
    else
      rows += ",,";
    rows += ',';
    if (outcome.stamp)
      rows += std::to_string(outcome.stamp->bytes) + ',' + outcome.stamp->modified;
    else
      rows += ',';
    rows += ',';
    append_source(rows, outcome, reading, k);
    rows += ',' + origin.list + ',' + origin.share + ',' + csv_field(origin.reading) + '\n';
  }
  return rows;
}

}  // namespace sohc::batch
