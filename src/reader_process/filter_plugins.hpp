// The HDF5 library's filter plugins (compression methods it loads from
// shared objects when a dataset asks for one).
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

namespace sohc {

// A directory the plugins were loaded from, as it was then.
struct plugin_directory {
  std::string path;  // absolute, without links
  dev_t device;
  ino_t inode;
};

struct loaded_plugins {
  std::vector<plugin_directory> directories;
  // Why none were loaded (a relative entry of the plugin path, a plugin
  // directory that holds the working directory); empty where they were.
  std::string refusal;
};

// Loads every plugin of the plugin path (HDF5_PLUGIN_PATH, else the
// library's own), before the reader is confined, and registers each filter
// that the library does not have already, as the library would when a
// dataset asks for it; the library's own plugin path is then emptied, so
// that it never lists a directory or loads code during a run. A confined
// reader maps no new executable code, and needs no rule for any plugin
// directory. Nothing is loaded from a directory that holds the working
// directory, nor from a plugin path with a relative entry.
loaded_plugins load_filter_plugins();

// The plugin directory that holds the directory `directory` (open), or
// holds the directory itself; null where none does.
const plugin_directory* directory_holding(int directory,
                                          std::span<const plugin_directory> directories);

}  // namespace sohc
