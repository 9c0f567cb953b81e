// What the conversation's messages must be to travel as they are: plain
// bytes, each in one write.
#include "reader_protocol/reader_protocol.hpp"

#include <type_traits>

#include "common/messages.hpp"

namespace sohc {
namespace {

template <class Message>
constexpr bool travels_whole() {
  return std::is_trivially_copyable_v<Message> && sizeof(Message) <= largest_payload;
}

static_assert(travels_whole<reader_request>());
static_assert(travels_whole<reader_ready_message>());
static_assert(travels_whole<reader_not_started_message>());
static_assert(travels_whole<step_outcome>());
static_assert(std::is_trivially_copyable_v<reader_memory>);
static_assert(run_conversation.front().type == reader_message::dataset_opened);
static_assert(run_conversation.back().type == reader_message::finished);

}  // namespace
}  // namespace sohc
