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

}  // namespace sohc
