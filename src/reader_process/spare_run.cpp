/*
 * Forks a process ahead of its run and keeps one end of a socket pair to it. The new process
 * touches the given spans, then blocks on the other end until take sends a request with two
 * descriptors. A successful take moves the process handle out, so each spare serves one run.
 */
#include "reader_process/spare_run.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "common/shared_segment.hpp"

namespace sohc {
namespace {

// Where a spare run's process takes its run from the prepared reader.
constexpr int spare_hand_descriptor = 5;
constexpr std::size_t page_bytes = 4096;

// The spare's life: the pages used, then its run.
[[noreturn]] void wait_for_run(const prepared_reader& reader,
                               const std::vector<memory_span>& spans) {
  for (const memory_span& span : spans) {
    // Mapped for writing first: a page first read is mapped read-only,
    // and the run's first write to it would fault again.
    populate_for_writing(reader.shared.data() + span.offset, span.bytes);
    // volatile keeps these reads, whose values go unused, from being optimised away. One byte a
    // page is enough: a span of 10000 bytes is read at 0, 4096 and 8192.
    const volatile std::byte* const memory = reader.shared.data() + span.offset;
    for (std::size_t at = 0; at < span.bytes; at += page_bytes) static_cast<void>(memory[at]);
  }
  received_message message;
  const auto request = receive_message(spare_hand_descriptor, message)
                           ? message.value<reader_request>()
                           : std::nullopt;
  // _exit skips the exit handlers and unflushed streams inherited from the prepared reader.
  if (!request || message.descriptors.size() != 2 || !bind_run_descriptors(message)) {
    _exit(no_owner_status);
  }
  ::close(spare_hand_descriptor);
  run_in_this_process(reader, *request, spans);
}

}  // namespace

std::optional<spare_run> spare_run::prepare(const prepared_reader& reader,
                                            const std::vector<memory_span>& spans) {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return std::nullopt;
  descriptor hand(ends[0]);
  // Closed in this process when prepare returns, so the spare holds its own end.
  const descriptor spares_end(ends[1]);
  const child_process::setup plan{
      .bindings = {{.descriptor = spares_end.get(), .number = spare_hand_descriptor}},
      .streams = child_process::standard_streams::inherited,
      .standard_error = descriptor::none};
  // The references stay good in the forked process, which has its own copy of this memory.
  auto process = child_process::start(plan, [&] { wait_for_run(reader, spans); });
  if (!process) return std::nullopt;
  return spare_run(std::move(*process), std::move(hand));
}

std::optional<child_process> spare_run::take(const reader_request& request,
                                             const received_message& message) {
  // The message must already hold two descriptors; sending passes duplicates, and the message
  // keeps its own.
  const std::array<int, 2> passed = {message.descriptors[0].get(), message.descriptors[1].get()};
  if (!send_value_with(hand_.get(), reader_message::run_request, request, passed)) {
    return std::nullopt;
  }
  return std::move(process_);
}

}  // namespace sohc
