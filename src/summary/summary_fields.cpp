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
    if (word.size() > fields_word.size()) word += ',';
    word += field_table[k].variable_name;
  }
  return word;
}

std::vector<std::size_t> fields_of_reading(std::string_view reading) {
  std::vector<std::size_t> all(field_count);
  for (std::size_t k = 0; k < field_count; ++k) all[k] = k;
  if (!reading.starts_with(fields_word)) return all;
  const std::string_view list = reading.substr(
      fields_word.size(), reading.find(' ', fields_word.size()) - fields_word.size());
  const auto fields = read_field_list(list);
  const auto* named = std::get_if<std::vector<std::size_t>>(&fields);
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

reading_records records_of_reading(std::string_view reading) {
  const reading_records one{.rows = record_rows::one_set, .range = {.first = 0, .last = {}}};
  // After the fields' word, where there is one.
  if (reading.starts_with(fields_word)) {
    const std::size_t end = reading.find(' ', fields_word.size());
    if (end == std::string_view::npos) return one;
    reading.remove_prefix(end + 1);
  }
  if (!reading.starts_with(records_word)) return one;
  reading.remove_prefix(records_word.size());
  const std::string_view range = reading.substr(0, reading.find(' '));
  const auto read = read_record_range(range);
  const auto* records = std::get_if<record_range>(&read);
  if (records == nullptr ||
      records_reading_word(*records) != std::string(records_word) + std::string(range)) {
    return {.rows = record_rows::unreadable, .range = one.range};
  }
  return {.rows = record_rows::series, .range = *records};
}

}  // namespace sohc
