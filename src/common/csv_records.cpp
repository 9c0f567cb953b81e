#include "common/csv_records.hpp"

#include <algorithm>
#include <cstring>

namespace sohc {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where the unquoted field from `at` ends: at a comma or line feed, or at a
// quote that has no place there; npos at the end of the text.
std::size_t unquoted_end(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ',' || c == '\n' || c == '"') return at;
  }
  return npos;
}

std::size_t length(const char* begin, const char* end) {
  return static_cast<std::size_t>(end - begin);
}

}  // namespace

// Swappable by type, not by meaning: a field's count, then its line.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void csv_records::count_field(std::size_t count, std::size_t line) const {
  if (count == widest_) throw csv_error(line, "more than " + std::to_string(widest_) + " fields");
}

// A line without quotes, the usual record, splits at its commas.
bool csv_records::next_plain(csv_record& into) {
  const char* const begin = text_.data() + at_;
  const char* const end = text_.data() + text_.size();
  const auto* line_end = static_cast<const char*>(std::memchr(begin, '\n', length(begin, end)));
  if (line_end == nullptr || std::memchr(begin, '"', length(begin, line_end)) != nullptr) {
    return false;
  }
  std::size_t count = 0;
  for (const char* field = begin;; ++count) {
    count_field(count, line_);
    const auto* comma = static_cast<const char*>(std::memchr(field, ',', length(field, line_end)));
    const char* field_end = comma == nullptr ? line_end : comma;
    if (count == into.fields.size()) into.fields.emplace_back();
    into.fields[count].assign(field, field_end);
    if (comma == nullptr) break;
    field = comma + 1;
  }
  into.fields.resize(count + 1);
  into.line = line_++;
  at_ = static_cast<std::size_t>(line_end + 1 - text_.data());
  into.text = std::string_view(begin, static_cast<std::size_t>(line_end + 1 - begin));
  return true;
}

bool csv_records::next(csv_record& into) {
  if (at_ >= text_.size()) return false;
  if (next_plain(into)) return true;
  into.line = line_;
  const std::size_t begin = at_;
  // Fields are overwritten in place, so that their storage serves every record.
  std::size_t count = 0;
  for (;;) {
    count_field(count, into.line);
    if (count == into.fields.size()) into.fields.emplace_back();
    std::string& field = into.fields[count];
    field.clear();
    if (at_ < text_.size() && text_[at_] == '"') {
      for (++at_;;) {
        const std::size_t quote = text_.find('"', at_);
        if (quote == npos) throw csv_error(into.line, "a quoted field has no closing quote");
        const std::string_view part = text_.substr(at_, quote - at_);
        line_ += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        field.append(part);
        at_ = quote + 1;
        if (at_ >= text_.size() || text_[at_] != '"') break;
        field += '"';  // a doubled quote
        ++at_;
      }
      if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n') {
        throw csv_error(line_, "text after a quoted field's closing quote");
      }
    } else {
      const std::size_t end = unquoted_end(text_, at_);
      if (end != npos && text_[end] == '"') {
        throw csv_error(line_, "a quote inside an unquoted field");
      }
      field.append(text_.substr(at_, end == npos ? npos : end - at_));
      at_ = end == npos ? text_.size() : end;
    }
    if (at_ >= text_.size()) throw csv_error(into.line, "the last record has no line end");
    ++count;
    if (text_[at_++] == '\n') {
      ++line_;
      into.fields.resize(count);
      into.text = text_.substr(begin, at_ - begin);
      return true;
    }
  }
}

}  // namespace sohc
