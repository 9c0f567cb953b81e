// The one framing of everything two processes say: what is sent arrives
// whole and typed; what no sender writes (a cut message, a length beyond a
// message) is refused rather than read astray.
#include "common/messages.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "common/descriptor.hpp"
#include "common/whole_transfers.hpp"

namespace sohc {
namespace {

// Larger than an int, which lets a test show that a receiver asking for the wrong type gets
// nothing instead of the payload's first bytes.
struct pair_of_numbers {
  int first;
  double second;
};

// A conversation of the test's own.
enum class test_message : std::uint32_t { numbers, text, nothing };

TEST(Messages, ValuesAndTextsArriveWholeAndTyped) {
  auto ends = make_pipe();
  ASSERT_TRUE(ends);
  ASSERT_TRUE(send_value(ends->write.get(), test_message::numbers, pair_of_numbers{7, 0.5}));
  // Exactly the largest payload a send accepts; the next test adds one byte. All three messages
  // are written before the first is read, by one thread, so together they must fit in the pipe's
  // buffer or a send would wait for ever.
  const std::string text(largest_payload, 'x');
  ASSERT_TRUE(send_message(ends->write.get(), test_message::text,
                           std::as_bytes(std::span(text.data(), text.size()))));
  ASSERT_TRUE(send_message(ends->write.get(), test_message::nothing));

  // One object takes all three receipts, so each must replace what the one before left: the last,
  // without payload, must bring the length back to 0.
  received_message message;
  ASSERT_TRUE(receive_message(ends->read.get(), message));
  EXPECT_TRUE(message.is(test_message::numbers));
  const auto numbers = message.value<pair_of_numbers>();
  ASSERT_TRUE(numbers);
  EXPECT_EQ(numbers->first, 7);
  EXPECT_EQ(numbers->second, 0.5);
  EXPECT_FALSE(message.value<int>()) << "a payload of another size is not an int";

  ASSERT_TRUE(receive_message(ends->read.get(), message));
  EXPECT_TRUE(message.is(test_message::text));
  EXPECT_EQ(message.text(), text);
  // The argument is an offset into the payload: skipping all but the last byte leaves one x.
  EXPECT_EQ(message.text(largest_payload - 1), "x");

  ASSERT_TRUE(receive_message(ends->read.get(), message));
  EXPECT_TRUE(message.is(test_message::nothing));
  EXPECT_EQ(message.length, 0U);
}

TEST(Messages, APayloadTooLargeForOneWriteIsNotSent) {
  auto ends = make_pipe();
  ASSERT_TRUE(ends);
  const std::string text(largest_payload + 1, 'x');
  // Cleared so that the EMSGSIZE checked below can only come from this send.
  errno = 0;
  EXPECT_FALSE(send_message(ends->write.get(), test_message::text,
                            std::as_bytes(std::span(text.data(), text.size()))));
  EXPECT_EQ(errno, EMSGSIZE);
  // With the write end closed, an empty pipe reads as ended and the receipt returns; left open, it
  // would wait for a message that never comes.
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
      {"payload cut short", {0, 12}, 5},
      {"length beyond a message", {0, largest_payload + 1}, 0},
  };
  for (const case_of_bytes& c : cases) {
    SCOPED_TRACE(c.name);
    auto ends = make_pipe();
    ASSERT_TRUE(ends);
    // Written raw, since send_message refuses the length the second case needs. The first case
    // promises 12 bytes and delivers 5.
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

// Over a Unix socket a message carries descriptors, which arrive open and
// usable at the other end, closing when the message is done with.
TEST(Messages, DescriptorsTravelWithTheirMessage) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
  const descriptor here(ends[0]);
  const descriptor there(ends[1]);
  auto passed = make_pipe();
  ASSERT_TRUE(passed);
  const std::array<int, 1> sent = {passed->write.get()};
  ASSERT_TRUE(send_value_with(here.get(), test_message::numbers, pair_of_numbers{1, 2.0}, sent));
  // From here the copy carried by the message is the only write end left; the final read depends
  // on that.
  passed->write.reset();

  received_message message;
  ASSERT_TRUE(receive_message(there.get(), message));
  EXPECT_TRUE(message.is(test_message::numbers));
  ASSERT_EQ(message.descriptors.size(), 1U);
  ASSERT_TRUE(write_all(message.descriptors[0].get(), "z", 1));
  char got = 0;
  ASSERT_EQ(::read(passed->read.get(), &got, 1), 1);
  EXPECT_EQ(got, 'z');
  message.descriptors.clear();
  // A pipe reads 0 only once no write end is open, so this shows that clearing the list closed the
  // received descriptor.
  EXPECT_EQ(::read(passed->read.get(), &got, 1), 0) << "the passed end is still open";
}

// A sender that stops halfway through a message is waited for no longer
// than one that never starts.
TEST(Messages, AReceiptWithADeadlineEndsWhenItPasses) {
  running_clock clock;
  const auto by = [&clock](std::chrono::milliseconds from_now) {
    return running_deadline{.clock = &clock, .at = clock.now() + from_now};
  };
  auto ends = make_pipe();
  ASSERT_TRUE(ends);
  received_message message;
  EXPECT_EQ(receive_message_by(ends->read.get(), message, by(std::chrono::milliseconds(0))),
            receipt::timed_out);
  const message_header header{0, 8};
  ASSERT_TRUE(write_all(ends->write.get(), &header, sizeof header));
  ASSERT_TRUE(write_all(ends->write.get(), "half", 4));
  EXPECT_EQ(receive_message_by(ends->read.get(), message, by(std::chrono::milliseconds(20))),
            receipt::timed_out);
  ends->write.reset();
  EXPECT_EQ(receive_message_by(ends->read.get(), message, by(std::chrono::seconds(5))),
            receipt::ended);
}

// The time a process was stopped (a job suspended, a process group stopped
// at a terminal) is no time it waited: stopped twice as long as its
// deadline while it waits, a receiver still takes the message sent after.
TEST(Messages, AStopOfTheReceiverDoesNotCountAgainstItsDeadline) {
  auto ends = make_pipe();
  ASSERT_TRUE(ends);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    running_clock clock;
    received_message message;
    const running_deadline deadline{.clock = &clock, .at = clock.now() + std::chrono::seconds(1)};
    _exit(receive_message_by(ends->read.get(), message, deadline) == receipt::received ? 0 : 1);
  }
  ::usleep(100'000);
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  ::sleep(2);
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  ::usleep(100'000);
  const message_header header{0, 0};
  ASSERT_TRUE(write_all(ends->write.get(), &header, sizeof header));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the receipt timed out";
}

}  // namespace
}  // namespace sohc
