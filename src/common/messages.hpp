// Everything two processes of the project say to each other, framed one
// way: a type from one list, a payload length, the payload. A message is
// at most PIPE_BUF bytes and goes in one write, which a pipe delivers
// whole: a process that dies while sending leaves either the whole message
// or nothing of it.
#pragma once

#include <limits.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace sohc {

enum class message_type : std::uint32_t {
  // A reader's owner to the reader, first: what it reads in every run.
  reader_request,
  // The reader to its owner, before any read: it is ready (its libraries
  // prepared, itself confined), or it cannot be started or confined.
  reader_ready,
  reader_not_started,
  // The reader to its run, one for each step as it ends: the payload is a
  // step_outcome.
  dataset_opened,
  variable_found,
  field_read,
  // The reader to its run: every field's statistics are computed (and the
  // labels read, when asked); no payload.
  finished,
  // A run to the reader kept from the last one: read the dataset in this
  // directory (the payload: its path).
  read_in_directory,
  // The batch to a worker: run in this directory (a directory_job).
  run_directory,
  // A worker to the batch: the run succeeded (a directory_result).
  directory_succeeded,
};

struct message_header {
  message_type type;
  std::uint32_t length;
};

inline constexpr std::size_t largest_message = PIPE_BUF;
inline constexpr std::size_t largest_payload = largest_message - sizeof(message_header);

// Sends one message. False when the payload is larger than a message can
// carry or when the other end is gone (errno tells).
bool send_message(int descriptor, message_type type, std::span<const std::byte> payload = {});

// One value whose bytes are its whole meaning, as the payload.
template <class T>
bool send_value(int descriptor, message_type type, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(sizeof(T) <= largest_payload, "a message must go in one write");
  return send_message(descriptor, type, std::as_bytes(std::span(&value, 1)));
}

struct received_message {
  message_type type{};
  std::uint32_t length = 0;
  std::array<std::byte, largest_payload> payload{};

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

// Waits for the next message. False at the end of the input, on an error,
// or on a header no sender of the project writes.
bool receive_message(int descriptor, received_message& into);

}  // namespace sohc
