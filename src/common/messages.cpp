#include "common/messages.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/whole_transfers.hpp"

namespace sohc {
namespace {

using clock = std::chrono::steady_clock;

static_assert(largest_message <= PIPE_BUF, "a pipe delivers larger writes in pieces");

constexpr std::size_t control_space = CMSG_SPACE(sizeof(int) * largest_descriptor_count);

// The descriptors of a received control message, each owned from here on.
void take_descriptors(msghdr& header, std::vector<descriptor>& into) {
  for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
       control = CMSG_NXTHDR(&header, control)) {
    if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the control header too: for two 4-byte descriptors, CMSG_LEN(8) -
    // CMSG_LEN(0) leaves 8 bytes, so count is 2.
    const std::size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t k = 0; k < count; ++k) {
      int number = descriptor::none;
      std::memcpy(&number, CMSG_DATA(control) + k * sizeof(int), sizeof number);
      into.emplace_back(number);
    }
  }
}

// One read of at most `size` bytes: from a Unix socket with the
// descriptors that come with them, from anything else as it is. The byte
// count, 0 at the end, -1 on an error.
ssize_t read_some(int from, std::byte* into, std::size_t size, std::vector<descriptor>& passed) {
  iovec part{into, size};
  // Zeroed, so that after a failed recvmsg take_descriptors finds no SCM_RIGHTS entry and adds
  // nothing.
  alignas(cmsghdr) std::array<char, control_space> control{};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.data();
  header.msg_controllen = control.size();
  for (;;) {
    const ssize_t n = ::recvmsg(from, &header, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    // A pipe or file is no socket: recvmsg fails without consuming anything, and read takes over
    // below.
    if (n < 0 && errno == ENOTSOCK) break;
    take_descriptors(header, passed);
    // More descriptors than a message carries: no sender of ours sent it.
    if (n >= 0 && (header.msg_flags & MSG_CTRUNC) != 0) {
      errno = EPROTO;
      return -1;
    }
    return n;
  }
  for (;;) {
    const ssize_t n = ::read(from, into, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Waits until `from` has something to read or the deadline has passed, in
// the deadline's clock's running time: looking at it at least every
// longest_wait, so that it sees a stop of the process.
bool readable_by(int from, const std::optional<running_deadline>& deadline) {
  if (!deadline) return true;
  const auto longest = std::chrono::ceil<std::chrono::milliseconds>(running_clock::longest_wait);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline->at - deadline->clock->now());
    const int wait = static_cast<int>(std::clamp<long long>(left.count(), 0, longest.count()));
    pollfd watched{from, POLLIN, 0};
    const int ready = ::poll(&watched, 1, wait);
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || deadline->clock->now() >= deadline->at) return false;
  }
}

enum class transfer { whole, ended, timed_out };

transfer read_whole(int from, std::byte* into, std::size_t size, std::vector<descriptor>& passed,
                    const std::optional<running_deadline>& deadline) {
  std::size_t got = 0;
  while (got < size) {
    if (!readable_by(from, deadline)) return transfer::timed_out;
    const ssize_t n = read_some(from, into + got, size - got, passed);
    if (n <= 0) return transfer::ended;
    got += static_cast<std::size_t>(n);
  }
  return transfer::whole;
}

receipt receive(int from, received_message& into, const std::optional<running_deadline>& deadline) {
  into.descriptors.clear();
  message_header header{};
  auto* header_bytes = reinterpret_cast<std::byte*>(&header);
  transfer got = read_whole(from, header_bytes, sizeof header, into.descriptors, deadline);
  if (got == transfer::whole && header.length > largest_payload) got = transfer::ended;
  if (got == transfer::whole) {
    into.type = header.type;
    into.length = header.length;
    got = read_whole(from, into.payload.data(), header.length, into.descriptors, deadline);
  }
  switch (got) {
    case transfer::whole:
      return receipt::received;
    case transfer::timed_out:
      return receipt::timed_out;
    case transfer::ended:
      break;
  }
  return receipt::ended;
}

// Needs one to largest_descriptor_count descriptors, which send_frame ensures; control has no room
// for more.
bool send_with_descriptors(int socket, const std::byte* bytes, std::size_t size,
                           std::span<const int> descriptors) {
  iovec part{const_cast<std::byte*>(bytes), size};
  alignas(cmsghdr) std::array<char, control_space> control{};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.data();
  header.msg_controllen = CMSG_SPACE(descriptors.size_bytes());
  cmsghdr* passed = CMSG_FIRSTHDR(&header);
  passed->cmsg_level = SOL_SOCKET;
  passed->cmsg_type = SCM_RIGHTS;
  passed->cmsg_len = CMSG_LEN(descriptors.size_bytes());
  std::memcpy(CMSG_DATA(passed), descriptors.data(), descriptors.size_bytes());
  for (;;) {
    const ssize_t n = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The descriptors went with the first byte; the rest goes as it is.
    const auto sent = static_cast<std::size_t>(n);
    // If 60 of 108 bytes went, write_all sends the other 48 without repeating the descriptors.
    return sent == size || write_all(socket, bytes + sent, size - sent);
  }
}

}  // namespace

// Swappable by type, not by meaning: where it goes, then what it is, as every message call.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
bool send_frame(int descriptor, std::uint32_t type, std::span<const std::byte> payload,
                std::span<const int> descriptors) {
  // Both limits guard fixed buffers filled later: message here and control in
  // send_with_descriptors.
  if (payload.size() > largest_payload || descriptors.size() > largest_descriptor_count) {
    errno = EMSGSIZE;
    return false;
  }
  std::array<std::byte, largest_message> message{};
  const message_header header{type, static_cast<std::uint32_t>(payload.size())};
  std::memcpy(message.data(), &header, sizeof header);
  std::copy(payload.begin(), payload.end(), message.begin() + sizeof header);
  const std::size_t size = sizeof header + payload.size();
  if (descriptors.empty()) return write_all(descriptor, message.data(), size);
  return send_with_descriptors(descriptor, message.data(), size, descriptors);
}

bool receive_message(int descriptor, received_message& into) {
  return receive(descriptor, into, std::nullopt) == receipt::received;
}

receipt receive_message_by(int descriptor, received_message& into, running_deadline deadline) {
  return receive(descriptor, into, deadline);
}

std::string_view received_message::text(std::size_t skip) const {
  // A skip beyond the length gives empty text: with length 4, skip 10 starts at 4 and leaves 0.
  // The view points into payload, so the next receive into this message can change it.
  const std::size_t start = std::min<std::size_t>(skip, length);
  return {reinterpret_cast<const char*>(payload.data()) + start, length - start};
}

}  // namespace sohc
