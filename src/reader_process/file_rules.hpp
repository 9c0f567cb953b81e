// Which files a run's reader may open, as rules the kernel enforces
// (Landlock, Linux 5.13 and later): the files of its own run; every other
// file, the other datasets of a batch, the plugin directories, procfs and
// the system's configuration among them, stays closed to it, also if a library's memory bug lets a
// hostile file take the reader over. Where the kernel has no Landlock there are no rules, and the
// reader's other bounds hold alone.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sohc {

// Restricts the calling process for good to reading `files` (named in the
// working directory).
// A file is taken as it is now, a symbolic link followed to what it names:
// a regular file (or a named pipe, which holds no one's files) gets a rule,
// a directory, a device or a socket none, nor a name that is not there, so
// that opening it fails as it would without rules, or with EACCES. As
// Landlock's later versions allow, the process also connects no TCP socket
// and signals no process outside itself. Needs the no-new-privileges bit.
// 0 when the rules are in force or the kernel has no Landlock; otherwise
// the error number of what failed.
int confine_to_files(std::span<const std::string_view> files);

}  // namespace sohc
