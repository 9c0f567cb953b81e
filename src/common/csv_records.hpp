// CSV as RFC 4180 has it, read one record at a time from a text held in
// memory: fields separated by commas, quoted fields with doubled quotes and
// line breaks inside, every record ending in a line feed.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sohc {

struct csv_record {
  std::vector<std::string> fields;
  std::string_view text;  // as written, with its line end
  std::size_t line = 0;   // where it begins, from 1
};

// A text that is not such CSV: the line of the record, and what is wrong.
class csv_error : public std::runtime_error {
 public:
  csv_error(std::size_t line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

class csv_records {
 public:
  // The text must outlive the reader and every record it gives. A record
  // of more than `widest` fields is not read but refused, so that a line of
  // nothing but commas costs no memory beyond its own.
  // `first_line` numbers the text's first line: a text that is part of a
  // file goes on counting the file's lines.
  // Counts of fields and of lines, swappable by type only.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
  explicit csv_records(std::string_view text, std::size_t widest = std::string_view::npos,
                       std::size_t first_line = 1)
      : text_(text), widest_(widest), line_(first_line) {}

  // The next record into `into` (whose fields' storage is reused); false at
  // the end of the text. Throws csv_error on a record that is not CSV.
  bool next(csv_record& into);

  // The line the next record begins on.
  std::size_t next_line() const { return line_; }

 private:
  bool next_plain(csv_record& into);
  void count_field(std::size_t count, std::size_t line) const;

  std::string_view text_;
  std::size_t widest_;
  std::size_t at_ = 0;
  std::size_t line_;
};

}  // namespace sohc
