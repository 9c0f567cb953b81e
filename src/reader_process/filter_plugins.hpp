// The HDF5 library's filter plugins (compression methods it loads from
// shared objects when a dataset asks for one).
#pragma once

#include <string>
#include <vector>

namespace sohc {

// Loads every plugin the library would look for, before the reader is
// confined: a confined reader maps no new executable code, and the library
// finds a plugin it needs already loaded. Returns the plugin directories,
// which the reader still lists when it looks for a plugin.
std::vector<std::string> load_filter_plugins();

}  // namespace sohc
