#include "quicklook/directory_labels.hpp"

#include <algorithm>
#include <string_view>

namespace sohc::quicklook {
namespace {

// The components of a name between its slashes; trailing slashes name no
// component ("run/2003/" is "run", "2003"), a leading one an empty first
// component ("/data" is "", "data").
std::vector<std::string_view> components_of(std::string_view name) {
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::string joined(const std::vector<std::string_view>& parts, std::size_t begin, std::size_t end) {
  std::string text;
  for (std::size_t k = begin; k < end; ++k) {
    if (k > begin) text += '/';
    text += parts[k];
  }
  return text;
}

// How many components all names share at their start, and at their end.
struct shared_ends {
  std::size_t start = 0, end = 0;
};

shared_ends shared_by(const std::vector<std::vector<std::string_view>>& names) {
  const std::vector<std::string_view>& first = names.front();
  shared_ends shared{first.size(), first.size()};
  for (const auto& parts : names) {
    const std::size_t start_limit = std::min(shared.start, parts.size());
    std::size_t start = 0;
    while (start < start_limit && parts[start] == first[start]) ++start;
    shared.start = start;
    const std::size_t end_limit = std::min(shared.end, parts.size());
    std::size_t end = 0;
    while (end < end_limit && parts[parts.size() - 1 - end] == first[first.size() - 1 - end]) ++end;
    shared.end = end;
  }
  // Each name keeps a component of its own: the ends give way, the end first.
  for (const auto& parts : names) {
    while (shared.start + shared.end >= parts.size() && shared.end > 0) --shared.end;
    while (shared.start >= parts.size() && shared.start > 0) --shared.start;
  }
  return shared;
}

}  // namespace

directory_labels labels_of(const std::vector<std::string>& names) {
  directory_labels result;
  if (names.empty()) return result;
  std::vector<std::vector<std::string_view>> components;
  components.reserve(names.size());
  for (const std::string& name : names) components.push_back(components_of(name));
  const shared_ends shared = shared_by(components);
  if (shared.start > 0) result.common_start = joined(components.front(), 0, shared.start) + '/';
  result.labels.reserve(names.size());
  for (const auto& parts : components) {
    result.labels.push_back(joined(parts, shared.start, parts.size() - shared.end));
  }
  return result;
}

}  // namespace sohc::quicklook
