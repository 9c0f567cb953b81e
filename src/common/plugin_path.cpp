/*
 * Splits a colon-separated path into its non-empty entries, and words the complaint about an entry
 * that is not absolute.
 */
#include "common/plugin_path.hpp"

#include "common/diagnostic.hpp"

namespace sohc {

std::vector<std::string> plugin_path_entries(std::string_view path) {
  std::vector<std::string> entries;
  while (!path.empty()) {
    const std::size_t colon = path.find(':');
    const std::string_view entry = path.substr(0, colon);
    if (!entry.empty()) entries.emplace_back(entry);
    // Without this exit npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return entries;
}

std::string plugin_entry_fault(const std::string& entry) {
  if (entry.starts_with('/')) return {};
  return quoted(entry) + " in " + plugin_path_variable + " is not an absolute directory";
}

}  // namespace sohc
