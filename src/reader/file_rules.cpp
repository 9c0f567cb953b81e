// Landlock's ABI, as the kernel defines it: a ruleset names the accesses it
// handles (every access it handles and no rule allows is denied), rules
// allow some of them beneath a file or directory, and restricting a
// process to a ruleset is for good. Each ABI version handles more; the
// highest the kernel offers is asked for, and everything it knows of is
// handled: all file-system access, TCP (version 4) and signals and
// abstract sockets beyond the reader's own domain (version 6). The
// constants are spelled here, as the system's headers may be older than
// the kernel.
#include "reader/file_rules.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sohc {
namespace {

constexpr std::uint32_t ask_version = 1U << 0;
constexpr int rule_path_beneath = 1;

constexpr std::uint64_t read_file = 1ULL << 2;
constexpr std::uint64_t read_dir = 1ULL << 3;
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

long landlock_version() {
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, ask_version);
  return version < 0 ? 0 : version;
}

descriptor new_ruleset() {
  const long version = landlock_version();
  if (version < 1) return descriptor();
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

bool allow(int ruleset, const char* path, int open_flags, std::uint64_t access) {
  const descriptor target(::open(path, O_PATH | O_CLOEXEC | open_flags));
  if (!target.is_open()) return false;
  const path_beneath_attributes rule{access, target.get()};
  return ::syscall(SYS_landlock_add_rule, ruleset, rule_path_beneath, &rule, 0) == 0;
}

}  // namespace

file_rules file_rules::for_files(std::span<const std::string> files) {
  descriptor ruleset = new_ruleset();
  if (!ruleset.is_open()) return none();
  for (const std::string& file : files) {
    // A file that is not there (or not to be opened) gets no rule: the
    // reader's open then fails as it would have.
    allow(ruleset.get(), file.c_str(), 0, read_file);
  }
  return file_rules(std::move(ruleset));
}

bool allow_reading_beneath(int ruleset, const char* directory) {
  return allow(ruleset, directory, O_DIRECTORY, read_file | read_dir);
}

int enforce_file_rules(int ruleset) {
  return ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0 ? 0 : errno;
}

}  // namespace sohc
