#include "common/messages.hpp"

#include <algorithm>
#include <cerrno>

#include "common/whole_transfers.hpp"

namespace sohc {

static_assert(largest_message <= PIPE_BUF, "a pipe delivers larger writes in pieces");

bool send_message(int descriptor, message_type type, std::span<const std::byte> payload) {
  if (payload.size() > largest_payload) {
    errno = EMSGSIZE;
    return false;
  }
  std::array<std::byte, largest_message> message{};
  const message_header header{type, static_cast<std::uint32_t>(payload.size())};
  std::memcpy(message.data(), &header, sizeof header);
  std::copy(payload.begin(), payload.end(), message.begin() + sizeof header);
  return write_all(descriptor, message.data(), sizeof header + payload.size());
}

bool receive_message(int descriptor, received_message& into) {
  message_header header{};
  if (!read_exactly(descriptor, &header, sizeof header) || header.length > largest_payload) {
    return false;
  }
  into.type = header.type;
  into.length = header.length;
  return read_exactly(descriptor, into.payload.data(), header.length);
}

std::string_view received_message::text(std::size_t skip) const {
  const std::size_t start = std::min<std::size_t>(skip, length);
  return {reinterpret_cast<const char*>(payload.data()) + start, length - start};
}

}  // namespace sohc
