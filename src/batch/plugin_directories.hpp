// No entry of a batch lies in a directory the filter plugins are loaded
// from: the plugins are loaded into each worker's reader before it is
// confined, so a plugin directory that holds data would run code that lies
// among the data.
#pragma once

#include <string>
#include <vector>

namespace sohc::batch {

// Throws usage_error naming the plugin directory and the entry where a
// plugin directory of HDF5_PLUGIN_PATH holds an entry of `entries` (or is
// one), or where an entry of the path is relative.
void refuse_entries_among_plugins(const std::vector<std::string>& entries);

}  // namespace sohc::batch
