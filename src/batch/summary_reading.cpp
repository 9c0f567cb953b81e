// The summary is read as RFC 4180 has CSV (what summary_table.cpp writes):
// fields separated by commas, quoted fields with doubled quotes and line
// breaks inside, records ending in a line feed.
#include "batch/summary_reading.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "batch/summary_table.hpp"
#include "batch/usage_error.hpp"
#include "run/field_table.hpp"

namespace sohc::batch {
namespace {

enum column : std::size_t {
  directory_column = 0,
  status_column = 1,
  field_column = 3,
  bytes_column = 13,
  modified_column = 14,
  column_count = 15,
};

struct record {
  std::vector<std::string> fields;
  std::string text;  // as written, with its line end
  std::size_t line;  // where it begins, from 1
};

class csv_records {
 public:
  csv_records(const std::string& path, std::string text) : path_(path), text_(std::move(text)) {}

  // The next record; false at the end of the text.
  bool next(record& into) {
    if (at_ >= text_.size()) return false;
    into = {{}, {}, line_};
    const std::size_t begin = at_;
    std::string field;
    bool quoted = false;
    for (;;) {
      if (at_ >= text_.size()) fail(into.line, "the last record has no line end");
      const char c = text_[at_++];
      if (quoted) {
        if (c == '"' && at_ < text_.size() && text_[at_] == '"') {
          field += '"';
          ++at_;
        } else if (c == '"') {
          quoted = false;
        } else {
          if (c == '\n') ++line_;
          field += c;
        }
      } else if (c == '"' && field.empty()) {
        quoted = true;
      } else if (c == ',') {
        into.fields.push_back(std::move(field));
        field.clear();
      } else if (c == '\n') {
        ++line_;
        into.fields.push_back(std::move(field));
        into.text = text_.substr(begin, at_ - begin);
        return true;
      } else if (c == '"') {
        fail(into.line, "a quote inside an unquoted field");
      } else {
        field += c;
      }
    }
  }

  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw usage_error("cannot resume from the summary \"" + path_ + "\": line " +
                      std::to_string(line) + ": " + what);
  }

 private:
  const std::string& path_;
  std::string text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

std::optional<std::string> whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;
    throw usage_error("cannot read the summary \"" + path + "\": " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw usage_error("cannot read the summary \"" + path + "\"");
  return text.str();
}

// The text of a cell as the summary marks it (csv_text_cell).
std::string unmarked(const std::string& cell) {
  return cell.starts_with('\'') ? cell.substr(1) : cell;
}

}  // namespace

std::map<std::string, earlier_success> read_earlier_successes(const std::string& path) {
  std::map<std::string, earlier_success> successes;
  std::optional<std::string> text = whole_file(path);
  if (!text) return successes;
  csv_records records(path, std::move(*text));
  record row;
  if (!records.next(row) || row.text != summary_header()) {
    records.fail(1, "not the header of this version's summary");
  }
  // Each directory's rows: one a field, in the table's order.
  std::map<std::string, std::pair<earlier_success, std::size_t>> seen;
  std::map<std::string, bool> failed;
  while (records.next(row)) {
    if (row.fields.size() != column_count) {
      records.fail(row.line, "expected " + std::to_string(column_count) + " fields, not " +
                                 std::to_string(row.fields.size()));
    }
    const std::string directory = unmarked(row.fields[directory_column]);
    auto& [success, fields_seen] = seen[directory];
    const bool in_order = fields_seen < field_table.size() &&
                          row.fields[field_column] == field_table[fields_seen].variable_name;
    std::uint64_t bytes = 0;
    const std::string& bytes_text = row.fields[bytes_column];
    const auto [end, error] =
        std::from_chars(bytes_text.data(), bytes_text.data() + bytes_text.size(), bytes);
    const bool stamped = !bytes_text.empty() && error == std::errc() &&
                         end == bytes_text.data() + bytes_text.size() &&
                         !row.fields[modified_column].empty();
    const dataset_stamp stamp{bytes, row.fields[modified_column]};
    if (!in_order || row.fields[status_column] != "0" || !stamped ||
        (fields_seen > 0 && !(stamp == success.stamp))) {
      failed[directory] = true;
    }
    success.rows += row.text;
    success.stamp = stamp;
    ++fields_seen;
  }
  for (auto& [directory, entry] : seen) {
    if (!failed[directory] && entry.second == field_table.size()) {
      successes.emplace(directory, std::move(entry.first));
    }
  }
  return successes;
}

}  // namespace sohc::batch
