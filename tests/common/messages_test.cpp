// The one framing of everything two processes say: what is sent arrives
// whole and typed; what no sender writes (a cut message, a length beyond a
// message) is refused rather than read astray.
#include "common/messages.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/descriptor.hpp"

namespace sohc {
namespace {

struct pair_of_numbers {
  int first;
  double second;
};

TEST(Messages, ValuesAndTextsArriveWholeAndTyped) {
  auto ends = make_pipe();
  ASSERT_TRUE(ends);
  ASSERT_TRUE(send_value(ends->write.get(), message_type::field_read, pair_of_numbers{7, 0.5}));
  const std::string text(largest_payload, 'x');
  ASSERT_TRUE(send_message(ends->write.get(), message_type::read_in_directory,
                           std::as_bytes(std::span(text.data(), text.size()))));
  ASSERT_TRUE(send_message(ends->write.get(), message_type::finished));

  received_message message;
  ASSERT_TRUE(receive_message(ends->read.get(), message));
  EXPECT_EQ(message.type, message_type::field_read);
  const auto numbers = message.value<pair_of_numbers>();
  ASSERT_TRUE(numbers);
  EXPECT_EQ(numbers->first, 7);
  EXPECT_EQ(numbers->second, 0.5);
  EXPECT_FALSE(message.value<int>()) << "a payload of another size is not an int";

  ASSERT_TRUE(receive_message(ends->read.get(), message));
  EXPECT_EQ(message.type, message_type::read_in_directory);
  EXPECT_EQ(message.text(), text);
  EXPECT_EQ(message.text(largest_payload - 1), "x");

  ASSERT_TRUE(receive_message(ends->read.get(), message));
  EXPECT_EQ(message.type, message_type::finished);
  EXPECT_EQ(message.length, 0U);
}

TEST(Messages, APayloadTooLargeForOneWriteIsNotSent) {
  auto ends = make_pipe();
  ASSERT_TRUE(ends);
  const std::string text(largest_payload + 1, 'x');
  errno = 0;
  EXPECT_FALSE(send_message(ends->write.get(), message_type::run_directory,
                            std::as_bytes(std::span(text.data(), text.size()))));
  EXPECT_EQ(errno, EMSGSIZE);
  ends->write.reset();
  received_message message;
  EXPECT_FALSE(receive_message(ends->read.get(), message)) << "something was sent";
}

TEST(Messages, CutOrOverlongMessagesAreRefused) {
  struct case_of_bytes {
    const char* name;
    message_header header;
    std::size_t payload_sent;
  };
  const case_of_bytes cases[] = {
      {"payload cut short", {message_type::field_read, 12}, 5},
      {"length beyond a message", {message_type::field_read, largest_payload + 1}, 0},
  };
  for (const case_of_bytes& c : cases) {
    SCOPED_TRACE(c.name);
    auto ends = make_pipe();
    ASSERT_TRUE(ends);
    ASSERT_EQ(::write(ends->write.get(), &c.header, sizeof c.header),
              static_cast<ssize_t>(sizeof c.header));
    const std::string payload(c.payload_sent, 'y');
    ASSERT_EQ(::write(ends->write.get(), payload.data(), payload.size()),
              static_cast<ssize_t>(payload.size()));
    ends->write.reset();
    received_message message;
    EXPECT_FALSE(receive_message(ends->read.get(), message));
  }
}

}  // namespace
}  // namespace sohc
