#include "summary/summary_fields.hpp"

#include <algorithm>

#include "fields/field_table.hpp"

namespace sohc {
namespace {

constexpr std::string_view fields_word = "fields ";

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

}  // namespace sohc
