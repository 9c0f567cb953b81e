/*
 * Turns the text of a summary into one entry per run of consecutive rows that share a directory
 * and follow the field table's order. The file is opened, checked and read whole, then each record
 * passes through a builder that either extends its last entry or closes it and starts another. Bad
 * content inside a row is noted in the entry's fault and reading goes on, while a wrong header, a
 * wrong number of cells or a CSV error ends the reading with a usage_error. The builder must be
 * finished after the last row, since nothing else closes the last entry.
 */
#include "batch/summary_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "batch/printable_text.hpp"
#include "batch/summary_row_check.hpp"
#include "batch/usage_error.hpp"
#include "common/csv_records.hpp"
#include "common/descriptor.hpp"
#include "common/whole_file.hpp"
#include "run/field_table.hpp"
#include "run/summary_columns.hpp"

namespace sohc::batch {
namespace {

std::string line_text(std::size_t line) {
  return "line " + std::to_string(line);
}

// The cells that tell of the directory and its run, not of one field: the
// same on each of its rows.
constexpr std::array directory_columns = {
    status_column,           diagnostic_column, format_column, dataset_bytes_column,
    dataset_modified_column, list_column,       share_column,  reading_column};

// The stamp a row gives its dataset, if it gives one.
std::optional<dataset_stamp> stamp_of_row(const csv_record& row) {
  const std::string& bytes_text = row.fields[dataset_bytes_column];
  const std::string& modified = row.fields[dataset_modified_column];
  std::uint64_t bytes = 0;
  const char* end = bytes_text.data() + bytes_text.size();
  const auto [stop, error] = std::from_chars(bytes_text.data(), end, bytes);
  // The number must fill the whole cell: "12x" parses as 12 but stops before the end, so it gives
  // no stamp.
  if (bytes_text.empty() || error != std::errc() || stop != end || modified.empty()) {
    return std::nullopt;
  }
  return dataset_stamp{bytes, modified};
}

// The entries of a summary as its rows come: each directory's rows
// together, one a field in the table's order.
class entry_builder {
 public:
  void add(const csv_record& row) {
    const std::string_view directory = unmarked_cell(row.fields[directory_column]);
    // A row out of place also starts an entry, so one directory can have several: after fields 0
    // and 1, a row of field 3 closes the first entry as cut short and opens a second at 3.
    if (entries_.empty() || fields_ == field_table.size() ||
        directory != entries_.back().directory ||
        row.fields[field_column] != field_table[fields_].variable_name) {
      start(row, directory);
    }
    summary_entry& entry = entries_.back();
    entry.rows += row.text;
    if (fields_ < field_count) {
      entry.sources[fields_] = {std::string(unmarked_cell(row.fields[variable_column])),
                                std::string(unmarked_cell(row.fields[file_column]))};
    }
    const std::optional<dataset_stamp> stamp = stamp_of_row(row);
    // Success is carried from row to row: one row with another status or stamp clears it, and
    // later rows cannot bring it back. An entry that begins past field 0 never gains it.
    const bool success = row.fields[status_column] == success_status && stamp &&
                         (fields_ == 0 || (entry.success && *entry.success == *stamp));
    entry.success = success ? stamp : std::nullopt;
    // The first fault found is the one kept; later rows still add their text and sources.
    if (entry.fault.empty()) {
      std::string fault = row_fault(row.fields, row.text, fields_);
      for (std::size_t k = 0; fault.empty() && k < directory_columns.size(); ++k) {
        if (row.fields[directory_columns[k]] != first_cells_[k]) {
          fault = std::string(column_name(directory_columns[k])) +
                  ": not that of the directory's first row";
        }
      }
      if (!fault.empty()) entry.fault = line_text(row.line) + ": " + fault;
    }
    ++fields_;
  }

  std::vector<summary_entry> finish() {
    end_entry();
    return std::move(entries_);
  }

 private:
  void start(const csv_record& row, std::string_view directory) {
    // Must come before the push, as it judges the last entry by the count of its own rows.
    end_entry();
    entries_.push_back({.directory = std::string(directory),
                        .line = row.line,
                        .rows = {},
                        .status = row.fields[status_column],
                        .success = std::nullopt,
                        .list = row.fields[list_column],
                        .share = row.fields[share_column],
                        .reading = row.fields[reading_column],
                        .sources = {},
                        .fault = {}});
    fields_ = 0;
    for (std::size_t k = 0; k < directory_columns.size(); ++k) {
      first_cells_[k] = row.fields[directory_columns[k]];
    }
    if (row.fields[field_column] != field_table[0].variable_name) {
      entries_.back().fault = line_text(row.line) + ": a row of " +
                              shown_text(row.fields[field_column]) +
                              " without the rows of the fields before it";
      // Its rows are counted from where they would have begun.
      while (fields_ < field_table.size() &&
             row.fields[field_column] != field_table[fields_].variable_name) {
        ++fields_;
      }
      // A name the table lacks runs the count to the table's size. Stepping back one keeps it a
      // valid index, and the next row then starts a new entry.
      fields_ = std::min(fields_, field_table.size() - 1);
    }
  }

  // An entry's rows end: all of them, or some, which is a fault.
  void end_entry() {
    // The count is at least 1 here, because add() raises it after each start, so the index below
    // holds.
    if (entries_.empty() || fields_ == field_table.size()) return;
    summary_entry& entry = entries_.back();
    // Success so far rests on the rows seen, which is not enough for a partial entry.
    entry.success.reset();
    if (entry.fault.empty()) {
      entry.fault =
          line_text(entry.line) + ": the rows end after " + field_table[fields_ - 1].variable_name;
    }
  }

  std::vector<summary_entry> entries_;
  std::size_t fields_ = 0;                                         // of the last entry, so far
  std::array<std::string, directory_columns.size()> first_cells_;  // of the last entry
};

}  // namespace

// A summary with just its header gives an empty vector, unlike the nullopt of an absent file.
std::optional<std::vector<summary_entry>> read_summary(const std::string& path,
                                                       const std::string& doing) {
  // Always throws, which is why the code after a refusal can use the file without another check.
  const auto refuse = [&](const std::string& what) {
    throw usage_error(doing + " the summary " + quoted_shown(path) + ": " + what);
  };
  // Opened without waiting (a named pipe put in the summary's place would
  // wait for a writer) and read only when it is a regular file.
  const descriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.is_open() && errno == ENOENT) return std::nullopt;
  struct stat status {};
  // Asks about the open descriptor, not the path, so the file checked is the one read even if the
  // path is replaced meanwhile.
  if (opened.is_open() && ::fstat(opened.get(), &status) == 0 && !S_ISREG(status.st_mode)) {
    refuse("not a regular file");
  }
  const std::optional<whole_file> file =
      opened.is_open() ? whole_file::read_descriptor(opened.get(), summary_header_row)
                       : std::nullopt;
  if (!file) refuse(std::strerror(errno));
  csv_records records(file->text(), summary_column_count);
  csv_record row;
  entry_builder entries;
  try {
    if (!file->text().starts_with(summary_header_row)) {
      refuse("line 1: not the header of this version's summary");
    }
    records.next(row);  // the header
    while (records.next(row)) {
      // Checked before the row is added, since the builder indexes cells by column without looking
      // at the size.
      if (row.fields.size() != summary_column_count) {
        throw csv_error(row.line, "expected " + std::to_string(summary_column_count) +
                                      " fields, not " + std::to_string(row.fields.size()));
      }
      entries.add(row);
    }
  } catch (const csv_error& e) {
    refuse(e.what());
  }
  return entries.finish();
}

}  // namespace sohc::batch
