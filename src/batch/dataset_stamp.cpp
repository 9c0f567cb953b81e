/*
 * Asks the system for a file's status and turns it into a length and a UTC text.
 */
#include "batch/dataset_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace sohc::batch {

std::optional<dataset_stamp> stamp_of(int start, const std::string& path) {
  struct stat status {};
  // Flags of 0 follow a symbolic link, so its target is stamped.
  if (::fstatat(start, path.c_str(), &status, 0) != 0) return std::nullopt;
  std::tm utc{};
  if (::gmtime_r(&status.st_mtim.tv_sec, &utc) == nullptr) return std::nullopt;
  char text[48];
  // Nanoseconds are zero-padded to nine digits: 5 becomes ".000000005Z".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                status.st_mtim.tv_nsec);
  return dataset_stamp{static_cast<std::uint64_t>(status.st_size), text};
}

}  // namespace sohc::batch
