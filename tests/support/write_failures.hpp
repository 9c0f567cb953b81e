// Outputs whose writes fail, as a full disk fails them. A link to /dev/full
// cannot stand for one: no output is written through a link.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace sohc::testing {

// In the process that calls it (a child about to start a program, or a
// death test's): a write that would take any file past `bytes` fails with
// EFBIG ("File too large") instead of ending the process with SIGXFSZ.
// Ends the process with status 127 when the limit cannot be set.
void fail_writes_beyond(rlim_t bytes);

// Why a directory cannot be made full here (a private mount namespace is
// refused, as in a chroot or a container, or the process is not root), or
// nothing where it can.
std::string why_no_full_directory();

// In a child about to start a program: `directory` becomes, in a mount
// namespace of the child's own, an empty file system with no space left,
// where a file can be created but nothing written to it fails with ENOSPC.
// Ends the child with status 127 when it cannot.
void make_full_directory(const std::filesystem::path& directory);

}  // namespace sohc::testing
