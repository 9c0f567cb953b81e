/*
 * Writes and parses the words at the head of a reading cell that say which fields and records an
 * entry has rows of. The fields word stands first and the records word right after it, so the
 * records word is found by stepping over the fields word. Both sides share the two prefixes, whose
 * trailing space is part of the match.
 */
#include "summary/summary_fields.hpp"

#include <algorithm>

#include "fields/field_table.hpp"

namespace sohc {
namespace {

constexpr std::string_view fields_word = "fields ";
constexpr std::string_view records_word = "records ";

}  // namespace

std::string fields_reading_word(const std::array<field_use, field_count>& uses) {
  if (std::ranges::all_of(uses, [](field_use use) { return use == field_use::read; })) return {};
  std::string word(fields_word);
  for (std::size_t k = 0; k < field_count; ++k) {
    if (uses[k] != field_use::read) continue;
    // A word longer than its prefix already holds a name, so the comma goes between names and not
    // before the first.
    if (word.size() > fields_word.size()) word += ',';
    word += field_table[k].variable_name;
  }
  return word;
}

std::vector<std::size_t> fields_of_reading(std::string_view reading) {
  std::vector<std::size_t> all(field_count);
  for (std::size_t k = 0; k < field_count; ++k) all[k] = k;
  if (!reading.starts_with(fields_word)) return all;
  // In "fields sst,omld decoded" the next space is at 15, so the list is 15 - 7 = 8 characters.
  // Without a later space the count stays huge and substr stops at the cell's end.
  const std::string_view list = reading.substr(
      fields_word.size(), reading.find(' ', fields_word.size()) - fields_word.size());
  const auto fields = read_field_list(list);
  const auto* named = std::get_if<std::vector<std::size_t>>(&fields);
  // Names out of table order give an empty result, just as an unreadable list does; callers take
  // empty as a fault.
  if (named == nullptr || !std::ranges::is_sorted(*named)) return {};
  return *named;
}

std::string records_reading_word(const std::optional<record_range>& records) {
  if (!records) return {};
  const std::string range =
      records->last ? std::to_string(records->first) + ':' + std::to_string(*records->last)
                    : std::string("all");
  return std::string(records_word) + range;
}

namespace {

// Where the records word would stand in a reading cell (after the fields'
// word, where there is one), and how long it is there (0: none).
struct records_place {
  std::size_t at;
  std::size_t length;
};
records_place records_word_in(std::string_view reading) {
  std::size_t at = 0;
  if (reading.starts_with(fields_word)) {
    const std::size_t end = reading.find(' ', fields_word.size());
    // The fields word fills the cell, so a records word would be appended at its end.
    if (end == std::string_view::npos) return {.at = reading.size(), .length = 0};
    at = end + 1;
  }
  if (reading.substr(at).starts_with(records_word)) {
    const std::size_t end = reading.find(' ', at + records_word.size());
    // The length leaves out the space after the word: in "fields sst records 0:59 decoded" the
    // place is at 11, with length 12.
    return {.at = at, .length = (end == std::string_view::npos ? reading.size() : end) - at};
  }
  return {.at = at, .length = 0};
}

}  // namespace

std::string with_records_word(std::string_view reading,
                              const std::optional<record_range>& records) {
  const records_place place = records_word_in(reading);
  std::string_view before = reading.substr(0, place.at);
  std::string_view after = reading.substr(place.at + place.length);
  // The spaces around the old word go, since the join below puts one back between words that are
  // not empty.
  if (before.ends_with(' ')) before.remove_suffix(1);
  if (after.starts_with(' ')) after.remove_prefix(1);
  const std::string word_of_records = records_reading_word(records);
  std::string joined;
  for (const std::string_view word : {before, std::string_view(word_of_records), after}) {
    if (word.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

reading_records records_of_reading(std::string_view reading) {
  const reading_records one{.rows = record_rows::one_set, .range = {.first = 0, .last = {}}};
  const records_place place = records_word_in(reading);
  if (place.length == 0) return one;
  const std::string_view range =
      reading.substr(place.at + records_word.size(), place.length - records_word.size());
  const auto read = read_record_range(range);
  const auto* records = std::get_if<record_range>(&read);
  // The range is written again and compared, so another spelling of the same numbers, such as
  // "00:59", counts as unreadable.
  if (records == nullptr ||
      records_reading_word(*records) != std::string(records_word) + std::string(range)) {
    return {.rows = record_rows::unreadable, .range = one.range};
  }
  return {.rows = record_rows::series, .range = *records};
}

}  // namespace sohc
