#include "summary/summary_rows.hpp"

#include <algorithm>
#include <array>

#include "common/csv_file_records.hpp"
#include "common/shown_text.hpp"
#include "fields/field_table.hpp"
#include "summary/summary_columns.hpp"
#include "summary/summary_row_check.hpp"

namespace sohc {
namespace {

std::string line_text(std::size_t line) {
  return "line " + std::to_string(line);
}

// The columns that tell of the entry's run, not of one field.
constexpr std::size_t entry_column_count = static_cast<std::size_t>(
    std::count_if(summary_columns.begin(), summary_columns.end(),
                  [](const column_definition& c) { return c.scope == column_scope::entry; }));
constexpr std::array<summary_column, entry_column_count> entry_columns = [] {
  std::array<summary_column, entry_column_count> columns{};
  std::size_t at = 0;
  for (const column_definition& c : summary_columns) {
    if (c.scope == column_scope::entry) columns[at++] = c.column;
  }
  return columns;
}();

// Tolerant: an entry is the rows that follow each other with its name, one
// a field in the table's order; a row of another name, or of another field
// than the next, begins the next entry.
class tolerant_reading {
 public:
  explicit tolerant_reading(summary_visitor& visitor) : visitor_(visitor) {}

  void add(const csv_record& row) {
    const std::string_view directory = unmarked_cell(row.fields[directory_column]);
    const bool starts = !open_ || fields_ == field_table.size() || directory != directory_ ||
                        row.fields[field_column] != field_table[fields_].variable_name;
    if (starts) start(row, directory);
    visitor_.row(row, fields_, starts);
    if (fault_.empty()) {
      std::string fault = row_fault(row.fields, row.text, fields_);
      for (std::size_t k = 0; fault.empty() && k < entry_columns.size(); ++k) {
        if (row.fields[entry_columns[k]] != first_cells_[k]) {
          fault = std::string(column_name(entry_columns[k])) +
                  ": not that of the directory's first row";
        }
      }
      if (!fault.empty()) fault_ = line_text(row.line) + ": " + fault;
    }
    ++fields_;
  }

  // An entry's rows end: all of them, or some, which is a fault.
  void end() {
    if (!open_) return;
    const bool whole = fields_ == field_table.size();
    if (!whole && fault_.empty()) {
      fault_ = line_text(line_) + ": the rows end after " + field_table[fields_ - 1].variable_name;
    }
    visitor_.entry_end(whole, fault_);
    open_ = false;
  }

 private:
  void start(const csv_record& row, std::string_view directory) {
    end();
    open_ = true;
    directory_ = directory;
    line_ = row.line;
    fields_ = 0;
    fault_.clear();
    for (std::size_t k = 0; k < entry_columns.size(); ++k) {
      first_cells_[k] = row.fields[entry_columns[k]];
    }
    if (row.fields[field_column] != field_table[0].variable_name) {
      fault_ = line_text(row.line) + ": a row of " + shown_text(row.fields[field_column]) +
               " without the rows of the fields before it";
      // Its rows are counted from where they would have begun.
      while (fields_ < field_table.size() &&
             row.fields[field_column] != field_table[fields_].variable_name) {
        ++fields_;
      }
      fields_ = std::min(fields_, field_table.size() - 1);
    }
  }

  summary_visitor& visitor_;
  bool open_ = false;
  std::string directory_;   // of the open entry, without a formula's mark
  std::size_t line_ = 0;    // where it begins
  std::size_t fields_ = 0;  // its rows so far
  std::array<std::string, entry_columns.size()> first_cells_;
  std::string fault_;
};

// Strict: each entry is the next rows, one a field, of one name and one
// way of ending; any other row ends the reading.
class strict_reading {
 public:
  explicit strict_reading(summary_visitor& visitor) : visitor_(visitor) {}

  void add(const csv_record& row) {
    const std::string_view directory = unmarked_cell(row.fields[directory_column]);
    const run_outcome outcome = outcome_of(unmarked_cell(row.fields[status_column]));
    if (field_ == 0) {
      line_ = row.line;
      directory_ = directory;
      outcome_ = outcome;
    } else if (directory != directory_ || outcome != outcome_) {
      throw csv_error(row.line, "the rows of the directory from line " + std::to_string(line_) +
                                    " end after " + field_table[field_ - 1].variable_name);
    }
    if (row.fields[field_column] != field_table[field_].variable_name) {
      throw csv_error(row.line,
                      std::string("expected the row of ") + field_table[field_].variable_name);
    }
    visitor_.row(row, field_, field_ == 0);
    field_ = (field_ + 1) % field_table.size();
    if (field_ == 0) visitor_.entry_end(true, {});
  }

  void end() const {
    if (field_ != 0) {
      throw csv_error(line_, "the directory's rows end after " +
                                 std::string(field_table[field_ - 1].variable_name));
    }
  }

 private:
  summary_visitor& visitor_;
  std::size_t field_ = 0;  // of the next row in its entry
  std::size_t line_ = 0;   // where the entry begins
  std::string directory_;
  run_outcome outcome_ = run_outcome::not_run;
};

template <class Records, class Reading>
void read_rows(Records& records, Reading& reading) {
  csv_record row;
  while (records.next(row)) {
    if (row.fields.size() != summary_column_count) {
      throw csv_error(row.line, "expected " + std::to_string(summary_column_count) +
                                    " fields, not " + std::to_string(row.fields.size()));
    }
    reading.add(row);
  }
  reading.end();
}

template <class Records>
void read_all(Records& records, summary_policy policy, summary_visitor& visitor) {
  csv_record header;
  records.next(header);
  if (policy == summary_policy::strict) {
    strict_reading reading(visitor);
    read_rows(records, reading);
  } else {
    tolerant_reading reading(visitor);
    read_rows(records, reading);
  }
}

}  // namespace

void read_summary_rows(std::string_view text, summary_policy policy, summary_visitor& visitor) {
  csv_records records(text, summary_column_count);
  read_all(records, policy, visitor);
}

void read_summary_file_rows(int file, summary_policy policy, summary_visitor& visitor) {
  csv_file_records records(file, summary_column_count);
  if (records.start(summary_header_row.size()) != summary_header_row) {
    throw csv_error(1, "not the header of this version's summary");
  }
  read_all(records, policy, visitor);
}

}  // namespace sohc
