#include "batch/repeated_entries.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>

#include "batch/stop_signals.hpp"
#include "batch/usage_error.hpp"
#include "common/shown_text.hpp"

namespace sohc::batch {
namespace {

// A directory or dataset file as the system knows it, whatever name
// reaches it.
struct directory_identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::size_t entry = 0;  // its place in the list, 0-based
  entry_kind kind = entry_kind::directory;

  auto key() const { return std::tie(device, inode, entry); }
};

// Two entries of the list that name one directory, the earlier first.
struct repeat {
  std::size_t first = 0;
  std::size_t second = 0;
};

std::optional<directory_identity> identity_of(const std::string& entry, std::size_t place) {
  struct stat status {};
  // Followed through links, as the worker's chdir and the reader's open
  // follow them.
  if (::fstatat(AT_FDCWD, entry.c_str(), &status, 0) != 0) return std::nullopt;
  const bool directory = S_ISDIR(status.st_mode);
  // A dataset file as entry_location.hpp tells one.
  const bool dataset_file = S_ISREG(status.st_mode) && !entry.ends_with('/');
  if (!directory && !dataset_file) return std::nullopt;
  return directory_identity{.device = status.st_dev,
                            .inode = status.st_ino,
                            .entry = place,
                            .kind = directory ? entry_kind::directory : entry_kind::dataset_file};
}

// Of two repeats, the one the list shows first: the one whose second entry
// comes earlier.
void keep_earlier(std::optional<repeat>& kept, repeat found) {
  if (!kept || found.second < kept->second) kept = found;
}

// In a run of equal keys sorted by place, the first two places repeat.
template <typename Items, typename Same, typename Place>
std::optional<repeat> first_repeat(const Items& sorted, Same same, Place place) {
  std::optional<repeat> kept;
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    const bool starts_run = k == 1 || !same(sorted[k - 2], sorted[k - 1]);
    if (starts_run && same(sorted[k - 1], sorted[k])) {
      keep_earlier(kept, {.first = place(sorted[k - 1]), .second = place(sorted[k])});
    }
  }
  return kept;
}

}  // namespace

entries_found refuse_repeated_entries(const std::vector<std::string>& entries,
                                      const stop_signals* stop) {
  entries_found found_kinds;
  // Sorted rather than hashed: a list of ten million entries costs a few
  // words each, as the list itself does.
  std::vector<directory_identity> directories;
  std::vector<std::size_t> others;  // reaching no directory now: by their text
  for (std::size_t place = 0; place < entries.size(); ++place) {
    if (stop != nullptr && place % steps_between_stop_checks == 0) stop->end_if_stopped();
    if (const auto identity = identity_of(entries[place], place)) {
      directories.push_back(*identity);
      if (identity->kind == entry_kind::dataset_file && !found_kinds.first_dataset_file) {
        found_kinds.first_dataset_file = {.place = place, .name = entries[place]};
      }
    } else {
      others.push_back(place);
    }
  }
  std::sort(
      directories.begin(), directories.end(),
      [](const directory_identity& a, const directory_identity& b) { return a.key() < b.key(); });
  // Stable: equal texts stay in the list's order. Texts compared as they are,
  // since two texts are never shown alike.
  std::stable_sort(others.begin(), others.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
  std::optional<repeat> found = first_repeat(
      directories,
      [](const directory_identity& a, const directory_identity& b) {
        return a.device == b.device && a.inode == b.inode;
      },
      [](const directory_identity& d) { return d.entry; });
  if (const auto by_text = first_repeat(
          others, [&](std::size_t a, std::size_t b) { return entries[a] == entries[b]; },
          [](std::size_t place) { return place; })) {
    keep_earlier(found, *by_text);
  }
  if (!found) return found_kinds;
  const auto named = [&](std::size_t place) {
    return "entry " + std::to_string(place + 1) + " (" + quoted_shown(entries[place]) + ")";
  };
  const bool files = std::any_of(directories.begin(), directories.end(), [&](const auto& d) {
    return d.entry == found->second && d.kind == entry_kind::dataset_file;
  });
  throw usage_error(named(found->first) + " and " + named(found->second) +
                    (files ? " name the same dataset file: a batch reads each dataset file once"
                           : " name the same directory: a batch runs each directory once"));
}

}  // namespace sohc::batch
