/*
 * Repeats read or write until the whole block has moved, advancing by each short count and
 * retrying calls that a signal interrupted.
 */
#include "common/whole_transfers.hpp"

#include <unistd.h>

#include <cerrno>

namespace sohc {

bool read_exactly(int descriptor, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(descriptor, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // Input that ends early leaves the bytes already read in the buffer, though the result is
    // false.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int descriptor, const void* from, std::size_t size) {
  const auto* bytes = static_cast<const char*>(from);
  while (size > 0) {
    const ssize_t n = ::write(descriptor, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace sohc
