#include "common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/descriptor.hpp"

namespace sohc {
namespace {

constexpr std::size_t smallest_capacity = std::size_t{1} << 16;

}  // namespace

std::optional<whole_file> whole_file::read(const std::string& path, std::string_view start) {
  const descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return std::nullopt;
  return read_descriptor(file.get(), start);
}

std::optional<whole_file> whole_file::read_descriptor(int file, std::string_view start) {
  struct stat status {};
  if (::fstat(file, &status) != 0) return std::nullopt;
  // The size is a hint: the file may grow or shrink while it is read. One
  // byte more than it, so that the end shows without a second allocation.
  std::size_t capacity =
      std::max(smallest_capacity, static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1);
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      auto larger = std::make_unique_for_overwrite<char[]>(2 * capacity);
      std::memcpy(larger.get(), bytes.get(), size);
      bytes = std::move(larger);
      capacity *= 2;
    }
    const ssize_t got = ::read(file, bytes.get() + size, capacity - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    if (std::string_view(bytes.get(), std::min(size, start.size())) !=
        start.substr(0, std::min(size, start.size()))) {
      break;
    }
  }
  return whole_file(std::move(bytes), size);
}

}  // namespace sohc
