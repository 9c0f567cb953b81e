#include "summary/summary_rows.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/csv_file_records.hpp"
#include "common/shown_text.hpp"
#include "fields/field_table.hpp"
#include "summary/summary_columns.hpp"
#include "summary/summary_fields.hpp"
#include "summary/summary_row_check.hpp"

namespace sohc {
namespace {

std::string line_text(std::size_t line) {
  return "line " + std::to_string(line);
}

std::string name_of(std::size_t field) {
  return field_table[field].variable_name;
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
    const bool starts = !open_ || fields_ == expected_.size() || directory != directory_ ||
                        row.fields[field_column] != name_of(expected_[fields_]);
    if (starts) start(row, directory);
    visitor_.row(row, expected_[fields_], starts);
    if (fault_.empty()) {
      std::string fault = row_fault(row.fields, row.text, expected_[fields_]);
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
    const bool whole = fields_ == expected_.size() && !without_first_rows_;
    if (!whole && fault_.empty()) {
      fault_ = line_text(line_) + ": the rows end after " + name_of(expected_[fields_ - 1]);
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
    expected_ = fields_of_reading(row.fields[reading_column]);
    if (expected_.empty()) {
      fault_ = line_text(row.line) + ": reading: its fields are not named as the batch names them";
      expected_ = fields_of_reading({});
    }
    without_first_rows_ = row.fields[field_column] != name_of(expected_[0]);
    const bool named = std::ranges::any_of(
        expected_, [&](std::size_t k) { return row.fields[field_column] == name_of(k); });
    if (fault_.empty() && !named) {
      fault_ = line_text(row.line) + ": a row of " + shown_text(row.fields[field_column]) +
               ", not a field its reading names";
    }
    if (fault_.empty() && without_first_rows_) {
      fault_ = line_text(row.line) + ": a row of " + shown_text(row.fields[field_column]) +
               " without the rows of the fields before it";
    }
    // Rows are counted from where this one's field would have begun.
    while (fields_ < expected_.size() && row.fields[field_column] != name_of(expected_[fields_])) {
      ++fields_;
    }
    fields_ = std::min(fields_, expected_.size() - 1);
  }

  summary_visitor& visitor_;
  bool open_ = false;
  std::vector<std::size_t> expected_;  // the fields of the open entry's rows
  std::string directory_;              // of the open entry, without a formula's mark
  std::size_t line_ = 0;               // where it begins
  std::size_t fields_ = 0;             // its rows so far
  bool without_first_rows_ = false;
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
      take_fields_of(row);
    } else if (directory != directory_ || outcome != outcome_) {
      throw csv_error(row.line, "the rows of the directory from line " + std::to_string(line_) +
                                    " end after " + name_of(expected_[field_ - 1]));
    }
    if (row.fields[field_column] != name_of(expected_[field_])) {
      throw csv_error(row.line, "expected the row of " + name_of(expected_[field_]));
    }
    visitor_.row(row, expected_[field_], field_ == 0);
    field_ = (field_ + 1) % expected_.size();
    if (field_ == 0) visitor_.entry_end(true, {});
  }

  void end() const {
    if (field_ != 0) {
      throw csv_error(line_, "the directory's rows end after " + name_of(expected_[field_ - 1]));
    }
  }

 private:
  // Every entry of one summary has rows of the same fields: a figure draws
  // one set of them.
  void take_fields_of(const csv_record& row) {
    std::vector<std::size_t> fields = fields_of_reading(row.fields[reading_column]);
    if (fields.empty()) {
      throw csv_error(row.line, "reading: its fields are not named as the batch names them");
    }
    if (!expected_.empty() && fields != expected_) {
      throw csv_error(row.line, "the rows are of other fields than the rows before");
    }
    expected_ = std::move(fields);
  }

  summary_visitor& visitor_;
  std::vector<std::size_t> expected_;  // the fields of each entry's rows
  std::size_t field_ = 0;              // of the next row in its entry, in expected_
  std::size_t line_ = 0;               // where the entry begins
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
