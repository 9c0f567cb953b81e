/*
 * Tells dataset file entries from directory entries and derives the paths a run needs. location_of
 * asks the file system for the kind and leaves the splitting to location_as, which works on text
 * alone. dataset_path and reading_at then use the resulting location. output_place_of needs no
 * location: it rebuilds the entry's text component by component, escaping what could collide or
 * climb out.
 */
#include "batch/entry_location.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "fields/field_table.hpp"
#include "quicklook/quicklook_run.hpp"

namespace sohc::batch {
namespace {

// The entry's components as a path resolves them lexically: no empty ones
// and no ".".
std::vector<std::string_view> components_of(std::string_view path) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> components;
  while (!path.empty()) {
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view component = path.substr(0, end);
    if (!component.empty() && component != ".") components.push_back(component);
    // The last component may have no slash after it; the clamp then empties path and ends the
    // loop.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return components;
}

// The directory a run's outputs are written in holds these names: no
// entry's place is one of them.
bool names_an_output(std::string_view component) {
  const std::string_view statistics(statistics_file_name);
  if (component == statistics.substr(0, statistics.find('/'))) return true;
  if (component == quicklook::default_figure_name) return true;
  for (const field_row& field : field_table) {
    if (component == field.dump_file) return true;
  }
  return false;
}

// Four chars hold "%", two hex digits and the closing null; an unsigned byte never needs a third
// digit.
void append_escaped(std::string& place, unsigned char byte) {
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%%%02X", byte);
  place += text.data();
}

}  // namespace

entry_location location_of(int start, const std::string& entry, const std::string& dataset) {
  struct stat status {};
  // A name ending in "/" is a directory's, whatever it reaches.
  const bool file = !entry.ends_with('/') && ::fstatat(start, entry.c_str(), &status, 0) == 0 &&
                    S_ISREG(status.st_mode);
  return location_as(file ? entry_kind::dataset_file : entry_kind::directory, entry, dataset);
}

entry_location location_as(entry_kind kind, const std::string& entry, const std::string& dataset) {
  if (kind == entry_kind::directory) {
    return {.kind = entry_kind::directory, .directory = entry, .dataset = dataset};
  }
  const std::size_t slash = entry.rfind('/');
  if (slash == std::string::npos) {
    return {.kind = entry_kind::dataset_file, .directory = ".", .dataset = entry};
  }
  // "/a.nc" gives "/" and "a.nc", where the bare substr would leave the directory empty;
  // "runs/a.nc" gives "runs" and "a.nc".
  return {.kind = entry_kind::dataset_file,
          .directory = slash == 0 ? "/" : entry.substr(0, slash),
          .dataset = entry.substr(slash + 1)};
}

std::string dataset_path(const entry_location& location) {
  return location.directory + '/' + location.dataset;
}

reading_choice reading_at(const reading_choice& reading, const entry_location& location) {
  reading_choice at = reading;
  at.dataset = location.dataset;
  return at;
}

// "../100%/data" becomes "%2E./100%25/%64ata". A relative entry "%2F" becomes "%252F", so it
// cannot meet the first component of an absolute one.
std::string output_place_of(const std::string& entry) {
  std::string place = entry.starts_with('/') ? "%2F" : "";
  for (std::string_view component : components_of(entry)) {
    if (!place.empty()) place += '/';
    // front() needs a non-empty component, which components_of ensures.
    if (component == ".." || names_an_output(component)) {
      append_escaped(place, static_cast<unsigned char>(component.front()));
      component.remove_prefix(1);
    }
    for (const char c : component) {
      if (c == '%') {
        append_escaped(place, static_cast<unsigned char>(c));
      } else {
        place += c;
      }
    }
  }
  return place;
}

}  // namespace sohc::batch
