// A summary read back, one row at a time, each row placed in its entry
// (one entry's run: a row a field, in the field table's order). One
// reader for every program that reads a summary, under one of two
// policies:
// - tolerant, where a summary's entries are run again or joined (--resume,
//   --join): an entry whose rows are not whole, not in order or not as this
//   version writes them is marked with what is wrong, and reading goes on
//   with the next row that begins an entry;
// - strict, where a summary is drawn: the first row that breaks the shape
//   of the summary (a row of another field than its place, an entry's rows
//   cut short) ends the reading with csv_error naming its line. Cells are
//   then the caller's to read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/csv_records.hpp"

namespace sohc {

enum class summary_policy { tolerant, strict };

// What the reader tells its caller as it reads.
class summary_visitor {
 public:
  virtual ~summary_visitor() = default;
  // A row (of summary_column_count cells), the row of field `field` of its
  // entry; `starts_entry` for an entry's first row.
  virtual void row(const csv_record& row, std::size_t field, bool starts_entry) = 0;
  // The end of an entry's rows: whether they were whole, and (tolerant)
  // what is wrong with them ("line 14: mean: not a number as the batch
  // writes it"), or nothing.
  virtual void entry_end(bool whole, const std::string& fault) = 0;

 protected:
  summary_visitor() = default;
  summary_visitor(const summary_visitor&) = default;
  summary_visitor& operator=(const summary_visitor&) = default;
};

// Reads the rows of `text`, a summary whose header its caller has checked
// (summary_header_row), and tells `visitor` of each. Throws csv_error on
// text that is not CSV or a row of another number of cells, and (strict)
// on a row that breaks the summary's shape.
void read_summary_rows(std::string_view text, summary_policy policy, summary_visitor& visitor);
// The same from the file open at `file` (the caller's), read in blocks, so
// that a summary of a large archive is never held whole; its header is
// checked here (csv_error on line 1). Also throws std::system_error when
// the file cannot be read.
void read_summary_file_rows(int file, summary_policy policy, summary_visitor& visitor);

}  // namespace sohc
