// The directories the HDF5 library loads filter plugins from, as the user
// names them in HDF5_PLUGIN_PATH: code is loaded from them into the reader
// before it is confined, so they are the user's to choose and nothing in
// a dataset's place may choose them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sohc {

inline constexpr const char* plugin_path_variable = "HDF5_PLUGIN_PATH";

// The entries of a plugin path, separated by colons as the library
// separates them (empty ones dropped).
std::vector<std::string> plugin_path_entries(std::string_view path);

// What is wrong with a plugin path's entry, or nothing: a relative one
// would mean another directory wherever the program runs (a dataset's own,
// where anything could lie beside it).
std::string plugin_entry_fault(const std::string& entry);

}  // namespace sohc
