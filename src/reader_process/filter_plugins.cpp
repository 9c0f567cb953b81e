// The library looks for a plugin in each directory of its plugin path, in
// every entry whose name begins with "lib" and holds ".so", opening it by
// the path "<directory>/<name>". The same paths are loaded here; the
// dynamic loader then hands the library the object already loaded under
// that name, without mapping anything.
#include "reader_process/filter_plugins.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <hdf5.h>

#include <memory>
#include <string_view>

namespace sohc {
namespace {

std::vector<std::string> plugin_path() {
  std::vector<std::string> directories;
  unsigned int count = 0;
  if (H5PLsize(&count) < 0) return directories;
  for (unsigned int k = 0; k < count; ++k) {
    const ssize_t length = H5PLget(k, nullptr, 0);
    if (length <= 0) continue;
    std::string directory(static_cast<std::size_t>(length) + 1, '\0');
    H5PLget(k, directory.data(), directory.size());
    directory.resize(static_cast<std::size_t>(length));
    directories.push_back(std::move(directory));
  }
  return directories;
}

bool looks_like_plugin(std::string_view name) {
  return name.starts_with("lib") && name.find(".so") != std::string_view::npos;
}

void load_plugins_in(const std::string& directory) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!looks_like_plugin(entry->d_name)) continue;
    // Kept for the life of the process, as the library keeps what it loads.
    ::dlopen((directory + "/" + entry->d_name).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
}

}  // namespace

std::vector<std::string> load_filter_plugins() {
  std::vector<std::string> directories = plugin_path();
  for (const std::string& directory : directories) load_plugins_in(directory);
  return directories;
}

}  // namespace sohc
