#include "summary/summary_rows.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/csv_file_records.hpp"
#include "common/shown_text.hpp"
#include "fields/field_table.hpp"
#include "summary/summary_cells.hpp"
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

// The greatest record's place a run reads (--record, --records).
constexpr std::uint64_t most_record_place = (std::uint64_t{1} << 31) - 1;

// A successful run's rows, as the reading of a series has them: a set of
// rows a record, from the first record on; as many as the range has, or
// (every record) as the variable of the first field that has records.
struct series_rows {
  std::uint64_t first;
  std::uint64_t sets;
  bool counted;  // the sets known: by the range, or by a records cell
};

// The record sets of an entry whose first row is `row`, of a series
// reading; none where its run did not succeed (one set of no record).
std::optional<series_rows> series_of(const csv_record& row, record_range range) {
  if (row.fields[status_column] != success_status) return std::nullopt;
  if (range.last) {
    return series_rows{
        .first = range.first, .sets = *range.last - range.first + 1, .counted = true};
  }
  return series_rows{.first = range.first, .sets = 1, .counted = false};
}

// The last record of every record from `first`, by a row's records cell
// (the records of its variable): none where the cell is empty; `fault`
// where it is not a count the batch writes.
std::optional<std::uint64_t> last_record_by(const csv_record& row, std::uint64_t first,
                                            std::string& fault) {
  const std::string& records = row.fields[records_column];
  if (records.empty()) return std::nullopt;
  if (!is_whole_number(records, most_record_place + 1) || records == "0") {
    fault = "records: not a count of records the batch reads";
    return std::nullopt;
  }
  return last_of_every_record(first, std::stoull(records));
}

// Of every record: the records cell of a row of the first set, where the
// sets are not yet counted and it gives the records of its variable; a
// cell not as the batch writes it is a fault.
std::string count_records(series_rows& series, const csv_record& row) {
  if (series.counted) return {};
  std::string fault;
  const std::optional<std::uint64_t> last = last_record_by(row, series.first, fault);
  if (!last) return fault;
  series.counted = true;
  series.sets = *last - series.first + 1;
  if (series.sets > most_series_records) return "records: more than one run reads";
  return {};
}

// The record cell a row of the series' `set`th record set has (empty: a
// row of no record).
std::string record_cell(const std::optional<series_rows>& series, std::uint64_t set) {
  return series ? std::to_string(series->first + set) : std::string();
}

// Tolerant: an entry is the rows that follow each other with its name, one
// a field in the table's order (a set of them a record, of a series); a
// row of another name, or of another field than the next, begins the next
// entry.
class tolerant_reading {
 public:
  explicit tolerant_reading(summary_visitor& visitor) : visitor_(visitor) {}

  void add(const csv_record& row) {
    const std::string_view directory = unmarked_cell(row.fields[directory_column]);
    const bool starts = !open_ || rows_ == expected_rows() || directory != directory_ ||
                        row.fields[field_column] != name_of(expected_field());
    if (starts) start(row, directory);
    if (series_ && rows_ < expected_.size()) {
      const std::string fault = count_records(*series_, row);
      if (fault_.empty() && !fault.empty()) fault_ = line_text(row.line) + ": " + fault;
    }
    visitor_.row(row, expected_field(), starts);
    if (fault_.empty()) {
      std::string fault = row_fault(row.fields, row.text, expected_field());
      for (std::size_t k = 0; fault.empty() && k < entry_columns.size(); ++k) {
        if (row.fields[entry_columns[k]] != first_cells_[k]) {
          fault = std::string(column_name(entry_columns[k])) +
                  ": not that of the directory's first row";
        }
      }
      if (fault.empty() &&
          row.fields[record_column] != record_cell(series_, rows_ / expected_.size())) {
        fault = series_ ? "record: not the record after the rows before"
                        : "record: given where its reading reads no series";
      }
      if (!fault.empty()) fault_ = line_text(row.line) + ": " + fault;
    }
    ++rows_;
  }

  // An entry's rows end: all of them, or some, which is a fault.
  void end() {
    if (!open_) return;
    const bool whole = rows_ == expected_rows() && !without_first_rows_;
    if (!whole && fault_.empty()) {
      fault_ = line_text(line_) + ": the rows end after " +
               name_of(expected_[(rows_ - 1) % expected_.size()]);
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
    rows_ = 0;
    fault_.clear();
    for (std::size_t k = 0; k < entry_columns.size(); ++k) {
      first_cells_[k] = row.fields[entry_columns[k]];
    }
    expected_ = fields_of_reading(row.fields[reading_column]);
    if (expected_.empty()) {
      fault_ = line_text(row.line) + ": reading: its fields are not named as the batch names them";
      expected_ = fields_of_reading({});
    }
    const reading_records records = records_of_reading(row.fields[reading_column]);
    if (fault_.empty() && records.rows == record_rows::unreadable) {
      fault_ = line_text(row.line) + ": reading: its records are not named as the batch names them";
    }
    series_ = records.rows == record_rows::series ? series_of(row, records.range) : std::nullopt;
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
    rows_ = 0;
    while (rows_ < expected_.size() && row.fields[field_column] != name_of(expected_[rows_])) {
      ++rows_;
    }
    rows_ = std::min<std::uint64_t>(rows_, expected_.size() - 1);
  }

  std::uint64_t expected_rows() const { return expected_.size() * (series_ ? series_->sets : 1); }
  std::size_t expected_field() const { return expected_[rows_ % expected_.size()]; }

  summary_visitor& visitor_;
  bool open_ = false;
  std::vector<std::size_t> expected_;  // the fields of the open entry's rows, of each record
  std::optional<series_rows> series_;  // its record sets, of a series' successful run
  std::string directory_;              // of the open entry, without a formula's mark
  std::size_t line_ = 0;               // where it begins
  std::uint64_t rows_ = 0;             // its rows so far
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
      take_record_of(row);
    } else if (directory != directory_ || outcome != outcome_ ||
               row.fields[record_column] != record_) {
      throw csv_error(row.line, "the rows of the directory from line " + std::to_string(line_) +
                                    " end after " + name_of(expected_[field_ - 1]));
    }
    if (row.fields[field_column] != name_of(expected_[field_])) {
      throw csv_error(row.line, "expected the row of " + name_of(expected_[field_]));
    }
    if (!record_.empty() && !series_last_) count_series(row);
    visitor_.row(row, expected_[field_], field_ == 0);
    field_ = (field_ + 1) % expected_.size();
    if (field_ == 0) visitor_.entry_end(true, {});
  }

  void end() {
    if (field_ != 0) {
      throw csv_error(line_, "the directory's rows end after " + name_of(expected_[field_ - 1]));
    }
    check_series_ended();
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

  // A set of rows is one record's: of a series' successful run, its
  // record; of any other, none.
  void take_record_of(const csv_record& row) {
    const reading_records records = records_of_reading(row.fields[reading_column]);
    if (records.rows == record_rows::unreadable) {
      throw csv_error(row.line, "reading: its records are not named as the batch names them");
    }
    record_ = row.fields[record_column];
    const bool of_series =
        records.rows == record_rows::series && row.fields[status_column] == success_status;
    if (of_series ? !is_whole_number(record_, most_record_place) : !record_.empty()) {
      throw csv_error(row.line, of_series ? "record: not a record's place"
                                          : "record: given where its rows are of no record");
    }
    // A series' sets go from its range's first record, one after another,
    // to its last.
    const bool goes_on = of_series && directory_ == series_directory_ && !series_record_.empty();
    if (!goes_on) {
      check_series_ended();
      series_line_ = row.line;
      series_last_ = records.range.last;
      series_first_ = records.range.first;
    }
    if (of_series) {
      const std::uint64_t expected = goes_on ? std::stoull(series_record_) + 1 : series_first_;
      if (record_ != std::to_string(expected)) {
        throw csv_error(row.line, "record: not " + std::to_string(expected) +
                                      ", the record after the rows before");
      }
      if (series_last_ && expected > *series_last_) {
        throw csv_error(row.line,
                        "record: beyond the series' last, " + std::to_string(*series_last_));
      }
    }
    series_directory_ = directory_;
    series_record_ = record_;
  }

  // Of every record: the last, by the records cell of the first row that
  // has one, as the batch reads them.
  void count_series(const csv_record& row) {
    std::string fault;
    series_last_ = last_record_by(row, series_first_, fault);
    if (!fault.empty()) throw csv_error(row.line, fault);
  }

  // The series before ends at its last record, where one is known.
  void check_series_ended() const {
    if (series_record_.empty() || !series_last_ || std::stoull(series_record_) == *series_last_) {
      return;
    }
    throw csv_error(series_line_, "the series of the directory ends at record " + series_record_ +
                                      ", before its last, " + std::to_string(*series_last_));
  }

  summary_visitor& visitor_;
  std::vector<std::size_t> expected_;  // the fields of each entry's rows
  std::string record_;                 // of the entry's rows
  // The directory and record of the last set of rows, where it was a
  // series' record.
  std::string series_directory_;
  std::string series_record_;
  // Where the series began, its first record and, once known, its last.
  std::size_t series_line_ = 0;
  std::uint64_t series_first_ = 0;
  std::optional<std::uint64_t> series_last_;
  std::size_t field_ = 0;  // of the next row in its entry, in expected_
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

// The columns a summary's figure needs, which every version's summary has.
constexpr std::array<summary_column, 10> drawn_columns = {
    directory_column, status_column,  diagnostic_column, field_column, valid_points_column,
    outliers_column,  std_dev_column, mean_column,       min_column,   max_column};

// The columns of an earlier version's header: this version's, some of them
// left out (those added since), in the same order, every drawn column
// there; none where the header is not such.
std::optional<std::vector<summary_column>> earlier_columns(const csv_record& header) {
  std::vector<summary_column> columns;
  std::size_t next = 0;
  for (const std::string& name : header.fields) {
    while (next < summary_columns.size() && summary_columns[next].name != name) ++next;
    if (next == summary_columns.size()) return std::nullopt;
    columns.push_back(summary_columns[next++].column);
  }
  for (const summary_column needed : drawn_columns) {
    if (std::ranges::find(columns, needed) == columns.end()) return std::nullopt;
  }
  return columns;
}

// An earlier version's rows as this version's: each cell in its column,
// the columns added since empty.
class earlier_records {
 public:
  earlier_records(csv_records& records, std::vector<summary_column> columns)
      : records_(records), columns_(std::move(columns)) {}

  bool next(csv_record& row) {
    if (!records_.next(earlier_)) return false;
    if (earlier_.fields.size() != columns_.size()) {
      throw csv_error(earlier_.line, "expected " + std::to_string(columns_.size()) +
                                         " fields, not " + std::to_string(earlier_.fields.size()));
    }
    row.line = earlier_.line;
    row.text = earlier_.text;
    row.fields.assign(summary_column_count, {});
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      row.fields[columns_[k]] = std::move(earlier_.fields[k]);
    }
    return true;
  }

 private:
  csv_records& records_;
  std::vector<summary_column> columns_;
  csv_record earlier_;
};

}  // namespace

void read_summary_rows(std::string_view text, summary_policy policy, summary_visitor& visitor) {
  const auto not_a_summary = [] { return csv_error(1, "not the header of a sohc_batch summary"); };
  if (text.starts_with(summary_header_row)) {
    csv_records records(text, summary_column_count);
    read_all(records, policy, visitor);
    return;
  }
  // An earlier version's summary is drawn, not resumed or joined from.
  if (policy != summary_policy::strict || !text.starts_with(summary_header_start)) {
    throw not_a_summary();
  }
  csv_records records(text, summary_column_count);
  csv_record header;
  std::optional<std::vector<summary_column>> columns;
  try {
    if (records.next(header)) columns = earlier_columns(header);
  } catch (const csv_error&) {
  }
  if (!columns) throw not_a_summary();
  earlier_records earlier(records, std::move(*columns));
  strict_reading reading(visitor);
  read_rows(earlier, reading);
}

void read_summary_file_rows(int file, summary_policy policy, summary_visitor& visitor) {
  csv_file_records records(file, summary_column_count);
  if (records.start(summary_header_row.size()) != summary_header_row) {
    throw csv_error(1, "not the header of this version's summary");
  }
  read_all(records, policy, visitor);
}

}  // namespace sohc
