/*
 * Closes an owned descriptor when another replaces it, and gives each end of a new pipe its own
 * owner.
 */
#include "common/descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace sohc {

void descriptor::reset(int number) noexcept {
  if (number_ != none) ::close(number_);
  number_ = number;
}

std::optional<pipe_ends> make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
  return pipe_ends{descriptor(ends[0]), descriptor(ends[1])};
}

}  // namespace sohc
