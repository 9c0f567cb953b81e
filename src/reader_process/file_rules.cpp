// Landlock's ABI, as the kernel defines it: a ruleset names the accesses it
// handles (every access it handles and no rule allows is denied), rules
// allow some of them beneath a file or directory, and restricting a
// process to a ruleset is for good. Each ABI version handles more; the
// highest the kernel offers is asked for, and everything it knows of is
// handled: all file-system access, TCP (version 4) and signals and
// abstract sockets beyond the reader's own domain (version 6). The
// constants are spelled here, as the system's headers may be older than
// the kernel.
#include "reader_process/file_rules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/descriptor.hpp"

namespace sohc {
namespace {

constexpr std::uint32_t ask_version = 1U << 0;
constexpr int rule_path_beneath = 1;

constexpr std::uint64_t read_file = 1ULL << 2;
// Every file-system access up to each version: 13 rights in version 1,
// REFER in 2, TRUNCATE in 3, IOCTL_DEV in 5.
constexpr std::uint64_t file_system_access(long version) {
  if (version >= 5) return (1ULL << 16) - 1;
  if (version >= 3) return (1ULL << 15) - 1;
  if (version >= 2) return (1ULL << 14) - 1;
  return (1ULL << 13) - 1;
}
constexpr std::uint64_t tcp_bind_and_connect = (1ULL << 0) | (1ULL << 1);
constexpr std::uint64_t scope_abstract_sockets_and_signals = (1ULL << 0) | (1ULL << 1);

struct ruleset_attributes {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};

struct path_beneath_attributes {
  std::uint64_t allowed_access;
  std::int32_t parent_fd;
} __attribute__((packed));

// The highest Landlock version the kernel offers; 0 where it has none
// (not built in, or not enabled at boot).
long landlock_version() {
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, ask_version);
  return version < 0 ? 0 : version;
}

descriptor new_ruleset(long version) {
  ruleset_attributes attributes{file_system_access(version), 0, 0};
  std::size_t size = sizeof attributes.handled_access_fs;
  if (version >= 4) {
    attributes.handled_access_net = tcp_bind_and_connect;
    size += sizeof attributes.handled_access_net;
  }
  if (version >= 6) {
    attributes.scoped = scope_abstract_sockets_and_signals;
    size += sizeof attributes.scoped;
  }
  return descriptor(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
}

// Swappable by type, not by meaning: Landlock's order: the ruleset, then the file it allows.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
bool add_rule(int ruleset, int target, std::uint64_t access) {
  const path_beneath_attributes rule{access, target};
  return ::syscall(SYS_landlock_add_rule, ruleset, rule_path_beneath, &rule, 0) == 0;
}

// A file of the run: only what holds no other file gets a rule. A rule on
// a directory would open everything beneath it, one on a device a disk.
bool allow_file(int ruleset, std::string_view name) {
  const std::string path(name);
  const descriptor target(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat status {};
  if (!target.is_open() || ::fstat(target.get(), &status) != 0) return true;
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) return true;
  return add_rule(ruleset, target.get(), read_file);
}

}  // namespace

int confine_to_files(std::span<const std::string_view> files) {
  const long version = landlock_version();
  if (version < 1) return 0;
  const descriptor ruleset = new_ruleset(version);
  if (!ruleset.is_open()) return errno;
  for (const std::string_view file : files) {
    if (!allow_file(ruleset.get(), file)) return errno;
  }
  return ::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) == 0 ? 0 : errno;
}

}  // namespace sohc
