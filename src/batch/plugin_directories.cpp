/*
 * Compares plugin directories with batch entries as link-free absolute paths, so that a link or a
 * dot in either spelling cannot hide that one holds the other. The plugin directories are checked
 * and resolved first, then the entries in list order, and the first one found inside throws.
 */
#include "batch/plugin_directories.hpp"

#include <climits>
#include <cstdlib>

#include "batch/usage_error.hpp"
#include "common/plugin_path.hpp"
#include "common/shown_text.hpp"

namespace sohc::batch {
namespace {

// `path` without links, as the system resolves it; empty where it is not
// there.
std::string resolved(const std::string& path) {
  char whole[PATH_MAX];
  return ::realpath(path.c_str(), whole) != nullptr ? std::string(whole) : std::string();
}

// The slash test keeps "/opt/plug" from holding "/opt/plugins/a"; the index is in range because an
// unequal path with that prefix is longer. Root needs its own case, as its slash is already part
// of the prefix.
bool holds(const std::string& directory, const std::string& path) {
  return path == directory || (path.starts_with(directory) && path[directory.size()] == '/') ||
         directory == "/";
}

}  // namespace

void refuse_entries_among_plugins(const std::vector<std::string>& entries) {
  const char* named =
      std::getenv(plugin_path_variable);  // NOLINT(concurrency-mt-unsafe): one thread
  if (named == nullptr) return;
  std::vector<std::string> directories;
  for (const std::string& entry : plugin_path_entries(named)) {
    if (const std::string fault = plugin_entry_fault(entry); !fault.empty()) {
      throw usage_error(fault);
    }
    if (std::string directory = resolved(entry); !directory.empty()) {
      directories.push_back(std::move(directory));
    }
  }
  if (directories.empty()) return;
  for (const std::string& entry : entries) {
    const std::string path = resolved(entry);
    // An entry that does not resolve now has no path to compare and is passed over.
    if (path.empty()) continue;
    for (const std::string& directory : directories) {
      if (!holds(directory, path)) continue;
      throw usage_error("the plugin directory " + quoted_shown(directory) + " (" +
                        plugin_path_variable + ") holds the entry " + quoted_shown(entry) +
                        ": no plugin is loaded from among the data");
    }
  }
}

}  // namespace sohc::batch
