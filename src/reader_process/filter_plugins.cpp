// The library looks for a plugin in each directory of its plugin path, in
// every entry whose name begins with "lib" and holds ".so", opening it by
// the path "<directory>/<name>" and registering the filter it holds when
// the filter is not registered already. The same is done here, for every
// such entry, before any run.
#include "reader_process/filter_plugins.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/descriptor.hpp"
#include "common/diagnostic.hpp"
#include "common/plugin_path.hpp"

namespace sohc {
namespace {

// Deeper than any directory tree a run's directory lies in.
constexpr int most_levels = 4096;

std::vector<std::string> library_plugin_path() {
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

// The entries the user names, or (where HDF5_PLUGIN_PATH is not set) the
// library's own.
std::vector<std::string> plugin_path() {
  const char* named = std::getenv(plugin_path_variable);  // NOLINT(concurrency-mt-unsafe)
  return named != nullptr ? plugin_path_entries(named) : library_plugin_path();
}

bool looks_like_plugin(std::string_view name) {
  return name.starts_with("lib") && name.find(".so") != std::string_view::npos;
}

// The filter a loaded plugin holds, registered where the library has none
// of its number (a plugin never takes the place of a filter the library
// has, as it never does when the library loads it).
void register_filter(void* plugin) {
  using type_of = H5PL_type_t (*)();
  using info_of = const void* (*)();
  const auto type = reinterpret_cast<type_of>(::dlsym(plugin, "H5PLget_plugin_type"));
  const auto info = reinterpret_cast<info_of>(::dlsym(plugin, "H5PLget_plugin_info"));
  if (type == nullptr || info == nullptr || type() != H5PL_TYPE_FILTER) return;
  const auto* filter = static_cast<const H5Z_class2_t*>(info());
  if (filter == nullptr || H5Zfilter_avail(filter->id) != 0) return;
  H5Zregister(filter);
}

void load_plugins_in(const std::string& directory) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!looks_like_plugin(entry->d_name)) continue;
    // Kept for the life of the process, as the library keeps what it loads.
    void* plugin = ::dlopen((directory + "/" + entry->d_name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin != nullptr) register_filter(plugin);
  }
}

void empty_library_plugin_path() {
  unsigned int count = 0;
  while (H5PLsize(&count) >= 0 && count > 0) {
    if (H5PLremove(0) < 0) return;
  }
}

}  // namespace

const plugin_directory* directory_holding(int directory,
                                          std::span<const plugin_directory> directories) {
  descriptor here(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  for (int level = 0; here.is_open() && level < most_levels; ++level) {
    struct stat status {};
    if (::fstat(here.get(), &status) != 0) return nullptr;
    for (const plugin_directory& plugins : directories) {
      if (plugins.device == status.st_dev && plugins.inode == status.st_ino) return &plugins;
    }
    descriptor up(::openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!up.is_open() || ::fstat(up.get(), &above) != 0) return nullptr;
    // The root is its own parent.
    if (above.st_dev == status.st_dev && above.st_ino == status.st_ino) return nullptr;
    here = std::move(up);
  }
  return nullptr;
}

loaded_plugins load_filter_plugins() {
  loaded_plugins loaded;
  std::vector<plugin_directory> directories;
  for (const std::string& entry : plugin_path()) {
    if (std::string fault = plugin_entry_fault(entry); !fault.empty()) {
      loaded.refusal = std::move(fault);
      return loaded;
    }
    // A directory that is not there holds no plugin to load.
    char resolved[PATH_MAX];
    struct stat status {};
    if (::realpath(entry.c_str(), resolved) == nullptr || ::stat(resolved, &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
      continue;
    }
    directories.push_back({.path = resolved, .device = status.st_dev, .inode = status.st_ino});
  }
  const descriptor working(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (working.is_open()) {
    if (const plugin_directory* holder = directory_holding(working.get(), directories)) {
      loaded.refusal =
          "the plugin directory " + quoted(holder->path) + " holds the working directory";
      return loaded;
    }
  }
  for (const plugin_directory& directory : directories) load_plugins_in(directory.path);
  empty_library_plugin_path();
  loaded.directories = std::move(directories);
  return loaded;
}

}  // namespace sohc
