// The one framing of everything two processes of the project say to each
// other: a type, a payload length, the payload. Each conversation names its
// own types (an enum of its own); the framing carries them as numbers. A
// message is at most PIPE_BUF bytes and goes in one write, which a pipe
// delivers whole: a process that dies while sending leaves either the whole
// message or nothing of it. On a Unix socket a message may also carry
// descriptors, passed with its first byte.
#pragma once

#include <limits.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/descriptor.hpp"
#include "common/running_clock.hpp"

namespace sohc {

struct message_header {
  std::uint32_t type;
  std::uint32_t length;
};

inline constexpr std::size_t largest_message = PIPE_BUF;
inline constexpr std::size_t largest_payload = largest_message - sizeof(message_header);
// The most descriptors one message carries.
inline constexpr std::size_t largest_descriptor_count = 4;

template <class Type>
concept message_kind = std::is_enum_v<Type> && sizeof(Type) == sizeof(std::uint32_t);

// Sends one message. False when the payload is larger than a message can
// carry or when the other end is gone (errno tells).
bool send_frame(int descriptor, std::uint32_t type, std::span<const std::byte> payload,
                std::span<const int> descriptors = {});

template <message_kind Type>
bool send_message(int descriptor, Type type, std::span<const std::byte> payload = {}) {
  return send_frame(descriptor, static_cast<std::uint32_t>(type), payload);
}

// One value whose bytes are its whole meaning, as the payload.
template <message_kind Type, class T>
bool send_value(int descriptor, Type type, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(sizeof(T) <= largest_payload, "a message must go in one write");
  return send_frame(descriptor, static_cast<std::uint32_t>(type),
                    std::as_bytes(std::span(&value, 1)));
}

// The same over a Unix socket, with `descriptors` passed along.
template <message_kind Type, class T>
bool send_value_with(int socket, Type type, const T& value, std::span<const int> descriptors) {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(sizeof(T) <= largest_payload, "a message must go in one write");
  return send_frame(socket, static_cast<std::uint32_t>(type), std::as_bytes(std::span(&value, 1)),
                    descriptors);
}

struct received_message {
  std::uint32_t type = 0;
  std::uint32_t length = 0;
  std::array<std::byte, largest_payload> payload{};
  // What came with it over a Unix socket, in the order sent.
  std::vector<descriptor> descriptors;

  template <message_kind Type>
  bool is(Type kind) const {
    return type == static_cast<std::uint32_t>(kind);
  }
  // The payload as a T, if it is exactly as long as one.
  template <class T>
  std::optional<T> value() const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (length != sizeof(T)) return std::nullopt;
    T result;
    std::memcpy(&result, payload.data(), sizeof(T));
    return result;
  }
  // The payload's first bytes as a T, if it is at least as long as one.
  template <class T>
  std::optional<T> head() const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (length < sizeof(T)) return std::nullopt;
    T result;
    std::memcpy(&result, payload.data(), sizeof(T));
    return result;
  }
  // The payload after its first `skip` bytes, as text.
  std::string_view text(std::size_t skip = 0) const;
};

// Waits for the next message (and, on a Unix socket, the descriptors sent
// with it). False at the end of the input, on an error, or on a header no
// sender of the project writes.
bool receive_message(int descriptor, received_message& into);

enum class receipt { received, ended, timed_out };

// A time by the running time of `clock` (running_clock.hpp).
struct running_deadline {
  running_clock* clock;
  running_clock::time_point at;
};

// The same, waiting no later than `deadline` for any part of it: a sender
// that stops halfway is waited for no longer than one that never starts.
receipt receive_message_by(int descriptor, received_message& into, running_deadline deadline);

}  // namespace sohc
