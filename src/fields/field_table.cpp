/*
 * Lists and looks up the names of the field table, and words the refusal of a name that is not in
 * it.
 */
#include "fields/field_table.hpp"

namespace sohc {

std::string field_names_listed(list_ending ending) {
  std::string listed;
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    if (k > 0)
      listed += k + 1 == field_table.size() && ending == list_ending::or_word ? " or " : ", ";
    listed += field_table[k].variable_name;
  }
  return listed;
}

std::optional<std::size_t> field_named(std::string_view name) {
  for (std::size_t k = 0; k < field_table.size(); ++k) {
    // Compared by content and exactly: "SST" does not name sst.
    if (name == field_table[k].variable_name) return k;
  }
  return std::nullopt;
}

std::string not_a_field(std::string_view name) {
  return '"' + std::string(name) + "\" is not a field (" +
         field_names_listed(list_ending::or_word) + ")";
}

}  // namespace sohc
