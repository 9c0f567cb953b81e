/*
 * Splits CSV text into rows in one pass, building up `field` and `row` until a comma or line end
 * completes them. Quotes are accepted only around a whole field, and malformed quoting throws.
 */
#include "csv_reading.hpp"

#include <cstddef>
#include <stdexcept>

namespace sohc::testing {

std::vector<csv_row> read_csv(const std::string& text) {
  std::vector<csv_row> rows;
  csv_row row;
  std::string field;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '"') {
      if (!field.empty()) throw std::runtime_error("quote inside an unquoted field");
      ++at;
      for (;;) {
        if (at >= text.size()) throw std::runtime_error("unterminated quoted field");
        if (text[at] == '"') {
          // A doubled quote stands for one quote character: "a""b" reads as a"b.
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += text[at++];
      }
      if (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') {
        throw std::runtime_error("text after a quoted field");
      }
      // The separator is left for the next pass, which stores the field.
      continue;
    }
    const char c = text[at++];
    if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string has no guaranteed content, so it is emptied explicitly.
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF counts as one line end, not two.
      if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty() || !row.empty()) throw std::runtime_error("last record without a line end");
  return rows;
}

}  // namespace sohc::testing
