/*
 * Holds each file open from its first stamp to its last, so that record can compare the two and
 * check that the name still leads to the same inode.
 */
#include "reader_process/run_stamps.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace sohc {
namespace {

std::optional<file_stamp> stamp_through(int descriptor) {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return stamp_from(status);
}

}  // namespace

void run_stamps::open(const std::string& name) {
  // Without waiting: the run's own open of a named pipe waits as it did.
  descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const std::optional<file_stamp> stamp = stamp_through(file.get());
  files_.push_back({.name = name, .file = std::move(file), .stamp = stamp});
}

void run_stamps::record(reader_memory& memory) const {
  // Stays 0 until every file has passed, so an early return counts no stamps: if the second of
  // three changed, stamps[0] is written but the count is 0.
  memory.stamp_count = 0;
  if (files_.size() > memory.stamps.size()) return;
  for (std::size_t k = 0; k < files_.size(); ++k) {
    const stamped_file& opened = files_[k];
    struct stat named {};
    const std::optional<file_stamp> now = stamp_through(opened.file.get());
    // The descriptor shows a change to the file itself; the name shows another file put in its
    // place.
    if (!opened.stamp || now != opened.stamp || ::stat(opened.name.c_str(), &named) != 0 ||
        named.st_dev != now->device || named.st_ino != now->inode) {
      return;
    }
    memory.stamps[k] = *now;
  }
  memory.stamp_count = static_cast<std::uint32_t>(files_.size());
}

}  // namespace sohc
